#pragma once

#include "ui/MessageBoxes.h"

#include <cstdio>
#include <string>

namespace duvelin {

// The message boxes of an unattended run, which nobody is there to click: each box is answered at
// once with its default (OK; No for a question), and its text goes to the error output and into the
// log of unattended runs, so the run goes on and the person who set it up finds out what happened.
class AutomaticMessageBoxes : public MessageBoxes {
public:
    // `logPath` empty: the error output only.
    explicit AutomaticMessageBoxes(std::string logPath, std::FILE* errorOutput = stderr);

    void Info(const std::string& text) override;
    void Error(const std::string& text) override;
    bool Question(const std::string& text) override;
    void Note(const std::string& text) override;
    void Warning(const std::string& text) override;

    // How many boxes and notes this run has had; any of them makes the run a failure. Warnings are
    // recorded but not counted.
    int Count() const { return count_; }
    // Records the end of the run with its exit status.
    void Finish(int exitStatus);

private:
    void Record(const std::string& kind, const std::string& text);
    void Write(const std::string& line);

    std::string logPath_;
    std::FILE* errorOutput_;
    int count_ = 0;
};

} // namespace duvelin
