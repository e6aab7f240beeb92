#pragma once

#include "ui/MessageBoxes.h"

namespace duvelin {

// The real message boxes: modal, over the active window, captioned with the application title.
class QtMessageBoxes : public MessageBoxes {
public:
    void Info(const std::string& text) override;
    void Error(const std::string& text) override;
    bool Question(const std::string& text) override;
};

} // namespace duvelin
