// How the data layer sets up its ODBC connection: "DSN=duvelin;" and nothing else. unixODBC's trace
// of the driver-manager calls shows every attribute the program sets; this program has a data source
// of its own with the trace switched on.

#include "OdbcTestSupport.h"
#include "SqliteFile.h"

#include <fstream>
#include <gtest/gtest.h>

namespace duvelin {
namespace {

class OdbcSetupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config_ = new OdbcTestConfig("[duvelin]\nDriver=SQLite3\nDatabase=$FOLDER/kalmora.db\n");
        SqliteFile db(config_->Folder() / "kalmora.db");
        db.Exec("create table kunden(name text)");
        db.Exec("insert into kunden values ('Müller')");
        std::ofstream(config_->Folder() / "odbcinst.ini", std::ios::app)
            << "\n[ODBC]\nTrace=Yes\nTraceFile=" << TraceFile() << "\n";
    }
    static void TearDownTestSuite() {
        delete config_;
        config_ = nullptr;
    }
    static std::string TraceFile() { return config_->Folder() / "trace.log"; }

    static inline OdbcTestConfig* config_ = nullptr;
};

TEST_F(OdbcSetupTest, ConnectionSetsNoAttributeBeyondTheDataSourceName) {
    // A statement file may write temporary data: a connection limited to reading would refuse it.
    const ReadResult read = ReadAll("duvelin", "select name from kunden");
    ASSERT_FALSE(read.error) << read.error->what();
    ASSERT_EQ(read.records.size(), 1u);

    const std::string trace = ScratchFolder::ReadFile(TraceFile());
    ASSERT_NE(trace.find("SQLDriverConnect"), std::string::npos) << "no ODBC trace was written";
    EXPECT_NE(trace.find("DSN=duvelin;"), std::string::npos);
    EXPECT_EQ(trace.find("SQLSetConnectAttr"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("SQLSetConnectOption"), std::string::npos) << trace;
}

} // namespace
} // namespace duvelin
