/*
 * Sets up a test program's ODBC configuration, runs SQL that prepares data, and turns the
 * callbacks of a read into a plain result that a test can compare. The configuration must exist
 * before the first statement, since it writes odbc.ini and points unixODBC at its folder. ReadAll
 * passes the data layer's own read to ReadThrough, whose sink fills one ReadResult as the
 * callbacks arrive.
 */
#include "OdbcTestSupport.h"

#include "common/Regional.h"
#include "readers/OdbcDb.h"
#include "readers/OdbcHandle.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace duvelin {

OdbcTestConfig::OdbcTestConfig(const std::string& odbcIni) {
    std::filesystem::copy_file("/etc/odbcinst.ini", folder_.Path() / "odbcinst.ini");
    std::string text = odbcIni;
    // The 7 is the length of "$FOLDER".
    for (auto at = text.find("$FOLDER"); at != std::string::npos; at = text.find("$FOLDER", at))
        text.replace(at, 7, folder_.Text());
    ScratchFolder::WriteFile(folder_.Path() / "odbc.ini", text);
    setenv("ODBCSYSINI", folder_.Text().c_str(), 1);
}

void ExecOdbc(const std::string& dataSourceName, const std::string& sql) {
    OdbcDiagnostics warnings;
    OdbcLink link(dataSourceName, warnings);
    OdbcStatementHandle statement(link.Get(), warnings);
    // SQLExecDirect takes a pointer to non-const characters, hence the copy.
    std::string text = sql;
    statement.Check(SQLExecDirect(statement.Get(), reinterpret_cast<SQLCHAR*>(text.data()),
                                  static_cast<SQLINTEGER>(text.size())),
                    "Setting up with " + sql.substr(0, 80), warnings);
}

ReadResult ReadAll(const std::string& dataSourceName, const std::string& statement,
                   std::function<bool()> keepGoing) {
    return ReadThrough(
        [&](const OdbcStatementSink& sink) {
            RunOdbcStatement(dataSourceName, statement, RegionalSettings::German(), sink);
        },
        std::move(keepGoing));
}

ReadResult ReadThrough(const std::function<void(const OdbcStatementSink& sink)>& run,
                       std::function<bool()> keepGoing) {
    ReadResult result;
    OdbcStatementSink sink;
    sink.fieldNames = [&](const std::vector<std::string>& names) {
        result.namesArrived = true;
        result.names = names;
    };
    sink.keepGoing = keepGoing;
    sink.recordBegun = [&] {
        // The empty record must come first, because each value goes into the last one.
        result.records.emplace_back();
    };
    sink.value = [&](std::string_view text) {
        result.records.back().emplace_back(text);
    };
    sink.recordEnded = [&] {
        ++result.recordsEnded;
    };
    sink.warning = [&](const OdbcDiagnostic& warning) {
        result.warnings.push_back(warning);
    };
    try {
        run(sink);
    } catch (const Error& error) {
        result.error = error;
    }
    return result;
}

std::string Pattern(std::size_t length) {
    std::string text;
    // The eight spare bytes hold the part of the last number that goes past `length`.
    text.reserve(length + 8);
    char number[16];
    for (int i = 1; text.size() < length; ++i) {
        std::snprintf(number, sizeof number, "%08d", i);
        text += number;
    }
    // Pattern(20) collects three numbers, 24 characters, and is cut to "00000001000000020000".
    text.resize(length);
    return text;
}

} // namespace duvelin
