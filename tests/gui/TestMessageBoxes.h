#pragma once

#include "ui/MessageBoxes.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace duvelin {

// Records every message instead of showing it; questions take their answers from a queue (No when
// it is empty).
class TestMessageBoxes : public MessageBoxes {
public:
    struct Shown {
        enum Kind { Info, Error, Question } kind;
        std::string text;
    };

    void Info(const std::string& text) override { Record(Shown::Info, text); }
    void Error(const std::string& text) override { Record(Shown::Error, text); }
    bool Question(const std::string& text) override {
        Record(Shown::Question, text);
        if (answers.empty())
            return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void Note(const std::string& text) override {
        notes.push_back(text);
        if (onNote)
            onNote(text);
    }

    std::vector<Shown> shown;
    std::vector<std::string> notes;
    std::deque<bool> answers;
    // Runs while a box is "open", as the user's actions during a real modal box would.
    std::function<void(const Shown&)> whileOpen;
    std::function<void(const std::string&)> onNote;

private:
    void Record(Shown::Kind kind, const std::string& text) {
        shown.push_back({kind, text});
        if (whileOpen)
            whileOpen(shown.back());
    }
};

} // namespace duvelin
