/*
 * Turns bytes of different encodings into QString for the windows; LogLine sends its text through
 * DisplayText and so shares its fallback.
 */
#include "ui/DisplayText.h"

#include "common/CodePage.h"

#include <QPlainTextEdit>
#include <QStringDecoder>

namespace duvelin {

QString DisplayText(std::string_view bytes) {
    // Stateless makes a sequence cut off at the end count as an error, which then selects Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
}

QString AnsiDisplayText(std::string_view ansi) {
    return QString::fromStdString(AnsiToUtf8(ansi));
}

void LogLine(QPlainTextEdit* memo, std::string_view text) {
    memo->appendPlainText(DisplayText(text));
    memo->moveCursor(QTextCursor::End);
    memo->ensureCursorVisible();
}

} // namespace duvelin
