/*
 * Connects the callbacks of a database read to an ExportBody and names the export files. The
 * callbacks hold the body by reference, so it must outlive the sink and its copies.
 */
#include "readers/DatabaseExport.h"

#include "common/Paths.h"
#include "common/Text.h"
#include "export/ExportFile.h"

namespace duvelin {

OdbcStatementSink ExportBodySink(ExportBody& body) {
    OdbcStatementSink sink;
    sink.fieldNames = [&body](const std::vector<std::string>& names) {
        body.AddFieldNames(FieldNameStyle::Database, names);
    };
    sink.recordBegun = [&body] {
        body.BeginRecord();
    };
    sink.value = [&body](std::string_view text) {
        body.AppendValue(text);
    };
    sink.recordEnded = [&body] {
        body.EndRecord();
    };
    return sink;
}

// For 0, LoadSQL's first statement, the name is "Export-0.txt" after the separator.
std::string StatementNamePart(int number) {
    return std::string(PathSep) + "Export-" + IntToText(number) + ".txt";
}

} // namespace duvelin
