#pragma once

#include "readers/OdbcDb.h"

#include <string>
#include <string_view>

namespace duvelin {

// Runs the database reader's statements where the data source can be read: in this process, through
// its own driver manager, or, where that does not see the data source with a driver it can load
// (IM002, IM003, IM014) and a helper program is given, in the helper, through the driver manager of the
// other bitness (RunOdbcStatementInHelper). The route that worked for one statement is kept for the
// next ones.
class OdbcStatementRunner {
public:
    enum class Route { NotYetKnown, InProcess, Helper };

    // `helperProgram` empty: this process's driver manager only.
    explicit OdbcStatementRunner(std::string helperProgram = {});

    // As RunOdbcStatement. A data source that no route sees fails with OdbcConnectError whose message
    // holds each driver manager's words and a hint where to set the data source up.
    void Run(std::string_view dataSourceName, std::string_view statementText,
             const RegionalSettings& regional, const OdbcStatementSink& sink);

    Route Chosen() const { return route_; }

private:
    std::string helper_;
    Route route_ = Route::NotYetKnown;
};

// The helper that reads data sources of the other bitness: on 64-bit Windows duvelin-odbc32.exe beside
// the running program (a UTF-8 path, which may not exist); empty elsewhere, where one driver manager
// sees every data source.
std::string DefaultOdbcHelper();

} // namespace duvelin
