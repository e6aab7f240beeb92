#pragma once

#include <QString>
#include <string_view>

class QPlainTextEdit;

namespace duvelin {

// UTF-8 text for display (the program's own texts, SQLite's, the portal's answers): UTF-8 where it is
// valid, otherwise read as Latin-1 so that no byte is lost from view.
QString DisplayText(std::string_view bytes);
// Bytes in the system's 8-bit code page (driver messages, paths, settings) for display.
QString AnsiDisplayText(std::string_view ansi);

// Appends a line to a log memo and scrolls it into view.
void LogLine(QPlainTextEdit* memo, std::string_view text);

} // namespace duvelin
