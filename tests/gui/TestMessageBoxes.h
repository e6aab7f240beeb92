#pragma once

#include "app/MessageBoxes.h"

#include <deque>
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

    void Info(const std::string& text) override { shown.push_back({Shown::Info, text}); }
    void Error(const std::string& text) override { shown.push_back({Shown::Error, text}); }
    bool Question(const std::string& text) override {
        shown.push_back({Shown::Question, text});
        if (answers.empty())
            return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<Shown> shown;
    std::deque<bool> answers;
};

} // namespace duvelin
