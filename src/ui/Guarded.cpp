#include "ui/Guarded.h"

#include <string>

namespace duvelin {

void ShowException(MessageBoxes& boxes, std::exception_ptr error) {
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unbekannter Fehler";
    }
    try {
        boxes.Error(text);
    } catch (...) {
        // Nothing sensible is left to do if the message itself cannot be shown.
    }
}

} // namespace duvelin
