#pragma once

#include "readers/OdbcDb.h"

#include <functional>
#include <string>
#include <string_view>

namespace duvelin {

// Runs one statement as RunOdbcStatement does, but in the helper program `helperProgram` (a UTF-8
// path), which reads the data source through its own driver manager: on 64-bit Windows the 32-bit
// helper reaches data sources and drivers set up for 32-bit programs only. `sink` hears the same
// reports in the same order as from RunOdbcStatement, and the same failures: OdbcConnectError when the
// data source could not be connected, Error with the helper's kind and message for any other. While
// the helper works this thread asks sink.waiting about every OdbcWaitTick; false, or false from
// sink.keepGoing, ends the helper at once. A helper that ends before it has reported the end of the
// statement fails with Error (OdbcErrorKind), after what it delivered was reported.
void RunOdbcStatementInHelper(const std::string& helperProgram, std::string_view dataSourceName,
                              std::string_view statementText, const RegionalSettings& regional,
                              const OdbcStatementSink& sink);

// The helper's side: runs the request in `requestBytes` (the whole of the helper's input) and hands the
// messages to `write`, which returns false when they can no longer be delivered. Returns the helper's
// exit code: 0 once the statement's end or its failure was delivered.
int ServeOdbcRequest(std::string_view requestBytes, const std::function<bool(std::string_view bytes)>& write);

} // namespace duvelin
