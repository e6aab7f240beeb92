#pragma once

#include "readers/OdbcDb.h"

#include <string>

namespace duvelin {

class ExportBody;

// What the database reader hands RunOdbcStatement: the field names start `body` with the database
// reader's field-name line, then every record becomes one record line. The caller may add keepGoing
// and warning, and wrap fieldNames to show the names.
OdbcStatementSink ExportBodySink(ExportBody& body);

// The name part of statement `number`'s export file, after the data folder: the platform's separator
// and "Export-<n>.txt".
std::string StatementNamePart(int number);

} // namespace duvelin
