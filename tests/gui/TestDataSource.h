#pragma once

#include "ScratchFolder.h"
#include "SqliteFile.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace duvelin {

// The ODBC data sources of one test program, over a SQLite database through the SQLite ODBC driver:
// "duvelin" as the program uses it, and "duvelin_steps", which hands rows over one at a time, so an
// error in a later row arrives after the rows before it. unixODBC reads its configuration once per
// process, so the sources are made before the first test runs: register with
// testing::AddGlobalTestEnvironment(new TestDataSource(setupSql)).
class TestDataSource : public testing::Environment {
public:
    explicit TestDataSource(std::string setupSql) : setupSql_(std::move(setupSql)) {}

    static inline ScratchFolder* folder = nullptr;
    static std::string Database() { return *folder / "kalmora.db"; }

    void SetUp() override {
        folder = new ScratchFolder;
        std::filesystem::copy_file("/etc/odbcinst.ini", folder->Path() / "odbcinst.ini");
        ScratchFolder::WriteFile(folder->Path() / "odbc.ini",
                                 "[duvelin]\nDriver=SQLite3\nDatabase=" + Database() +
                                     "\n\n[duvelin_steps]\nDriver=SQLite3\nDatabase=" + Database() +
                                     "\nStepAPI=1\n");
        setenv("ODBCSYSINI", folder->Path().c_str(), 1);
        setenv("ODBCINI", (folder->Path() / "odbc.ini").c_str(), 1);
        SqliteFile db(Database());
        db.Exec(setupSql_);
    }
    void TearDown() override {
        delete folder;
        folder = nullptr;
    }

private:
    std::string setupSql_;
};

} // namespace duvelin
