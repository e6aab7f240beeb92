#include "ui/AutomaticMessageBoxes.h"

#include "common/AutoRunLog.h"

#include <ctime>

namespace duvelin {

AutomaticMessageBoxes::AutomaticMessageBoxes(std::string logPath, std::FILE* errorOutput)
    : logPath_(std::move(logPath)), errorOutput_(errorOutput) {}

void AutomaticMessageBoxes::Info(const std::string& text) {
    Record("Meldung", text);
}

void AutomaticMessageBoxes::Error(const std::string& text) {
    Record("Fehler", text);
}

bool AutomaticMessageBoxes::Question(const std::string& text) {
    Record("Frage, beantwortet mit Nein", text);
    return false;
}

void AutomaticMessageBoxes::Note(const std::string& text) {
    Record("Hinweis", text);
}

void AutomaticMessageBoxes::Warning(const std::string& text) {
    Write("Warnung: " + text);
}

void AutomaticMessageBoxes::Finish(int exitStatus) {
    Write("Automatischer Lauf beendet, Status " + std::to_string(exitStatus));
}

void AutomaticMessageBoxes::Record(const std::string& kind, const std::string& text) {
    ++count_;
    Write(kind + ": " + text);
}

void AutomaticMessageBoxes::Write(const std::string& line) {
    if (errorOutput_) {
        std::fprintf(errorOutput_, "duvelin: %s\n", line.c_str());
        std::fflush(errorOutput_);
    }
    if (!logPath_.empty() && !AppendAutoRunLog(logPath_, line, std::time(nullptr)) && errorOutput_)
        std::fprintf(errorOutput_, "duvelin: Das Protokoll %s kann nicht geschrieben werden.\n",
                     logPath_.c_str());
}

} // namespace duvelin
