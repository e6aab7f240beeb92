#include "readers/OdbcStatementRunner.h"

#include "readers/OdbcHelper.h"
#include "readers/OdbcSetupHint.h"

#include <algorithm>
#include <filesystem>

namespace duvelin {
namespace {

// Whether the driver manager says that it does not see the data source with a driver it can load: not
// found, driver not loadable, driver of the other bitness. unixODBC (which Wine's odbc32 hands the
// calls to) reports a driver library it cannot load, one of the other bitness among them, with a
// general warning state and its own text instead.
bool Unseen(const OdbcConnectError& error) {
    return std::any_of(error.Records().begin(), error.Records().end(), [](const OdbcDiagnostic& record) {
        return record.sqlState == "IM002" || record.sqlState == "IM003" || record.sqlState == "IM014" ||
               record.text.find("[Driver Manager]Can't open lib") != std::string::npos;
    });
}

// The message of a data source that no route sees, with one hint per state that has one.
OdbcConnectError WithHints(std::string message, OdbcDiagnostics records) {
    std::vector<std::string> hinted;
    for (const OdbcDiagnostic& record : records) {
        if (std::find(hinted.begin(), hinted.end(), record.sqlState) != hinted.end())
            continue;
        if (std::string hint = OdbcSetupHintHere(record.sqlState); !hint.empty()) {
            message += "\n" + hint;
            hinted.push_back(record.sqlState);
        }
    }
    return OdbcConnectError(message, std::move(records));
}

bool Exists(const std::string& utf8Path) {
    std::error_code error;
    return std::filesystem::is_regular_file(
        std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end())), error);
}

} // namespace

OdbcStatementRunner::OdbcStatementRunner(std::string helperProgram) : helper_(std::move(helperProgram)) {}

void OdbcStatementRunner::Run(std::string_view dataSourceName, std::string_view statementText,
                              const RegionalSettings& regional, const OdbcStatementSink& sink) {
    if (route_ == Route::Helper) {
        RunOdbcStatementInHelper(helper_, dataSourceName, statementText, regional, sink);
        return;
    }
    try {
        RunOdbcStatement(dataSourceName, statementText, regional, sink);
        route_ = Route::InProcess;
        return;
    } catch (const OdbcConnectError& error) {
        if (!Unseen(error))
            throw;
        if (route_ == Route::InProcess || helper_.empty())
            throw WithHints(error.what(), error.Records());
        if (!Exists(helper_))
            throw WithHints(std::string(error.what()) +
                                "\nDas Hilfsprogramm für Datenquellen der anderen "
                                "Bitbreite fehlt: " +
                                helper_ + ". Installieren Sie Duvelin neu.",
                            error.Records());
        // A connect that failed has reported nothing: the helper starts the statement afresh.
        try {
            RunOdbcStatementInHelper(helper_, dataSourceName, statementText, regional, sink);
            route_ = Route::Helper;
        } catch (const OdbcConnectError& helperError) {
            if (!Unseen(helperError)) {
                route_ = Route::Helper;
                throw;
            }
            OdbcDiagnostics records = error.Records();
            records.insert(records.end(), helperError.Records().begin(), helperError.Records().end());
            throw WithHints(std::string(error.what()) + "\n" + helperError.what(), std::move(records));
        } catch (...) {
            route_ = Route::Helper;
            throw;
        }
    }
}

} // namespace duvelin
