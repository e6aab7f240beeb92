#pragma once

#include "ScratchFolder.h"
#include "common/Error.h"
#include "readers/OdbcDb.h"
#include "readers/OdbcDiagnostic.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duvelin {

// The ODBC configuration of one test program: a folder with a copy of the system's driver list
// (odbcinst.ini) and the program's own odbc.ini, made known through ODBCSYSINI. unixODBC reads its
// configuration once per process, so each program defines its data sources once, before the first
// ODBC call, and a program's "duvelin" is always the same data source.
class OdbcTestConfig {
public:
    // Every "$FOLDER" in `odbcIni` stands for the configuration folder, where a test may keep its files.
    explicit OdbcTestConfig(const std::string& odbcIni);
    const ScratchFolder& Folder() const { return folder_; }

private:
    ScratchFolder folder_;
};

// Runs one statement over `dataSourceName` with full rights (autocommit), for setting up test data.
void ExecOdbc(const std::string& dataSourceName, const std::string& sql);

// Everything RunOdbcStatement reported for one statement.
struct ReadResult {
    bool namesArrived = false;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> records; // every record begun, with the values it got
    std::size_t recordsEnded = 0;
    OdbcDiagnostics warnings;
    std::optional<Error> error;
};

// Runs `statement` with RunOdbcStatement under German regional settings and collects what it reports;
// an Error it throws is kept in the result. `keepGoing` answers the per-record question (always yes
// when empty).
ReadResult ReadAll(const std::string& dataSourceName, const std::string& statement,
                   std::function<bool()> keepGoing = {});
// The same with another way of running the statement (the helper, the runner of the routes): `run` gets
// the collecting sink.
ReadResult ReadThrough(const std::function<void(const OdbcStatementSink& sink)>& run,
                       std::function<bool()> keepGoing = {});

// A text of `length` bytes that does not repeat, so a piece read twice or left out shows: the numbers
// 1, 2, 3, ... each in eight digits. Each test program's database makes the same text in SQL.
std::string Pattern(std::size_t length);

// Value lengths that must arrive whole: around the cells of the data layer (64, 256 and 1024 bytes), the
// sizes that drivers report for text (255, 8190) and beyond them, up to 1 MiB.
inline const std::vector<std::size_t> LongValueSizes = {0,    1,    63,   64,    255,   256,    1023,   1024,
                                                        1025, 8190, 8191, 65535, 65536, 100000, 1048576};

} // namespace duvelin
