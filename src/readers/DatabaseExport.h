#pragma once

#include "readers/OdbcDb.h"

namespace duvelin {

class ExportBody;

// What the database reader hands RunOdbcStatement: the field names start `body` with the database
// reader's field-name line, then every record becomes one record line. The caller may add keepGoing
// and warning, and wrap fieldNames to show the names.
OdbcStatementSink ExportBodySink(ExportBody& body);

} // namespace duvelin
