#pragma once

#include "app/MessageBoxes.h"

#include <exception>
#include <string>
#include <utility>

namespace duvelin {

// The application title: taskbar text and caption of every message box.
inline constexpr const char* ApplicationTitle = "Orbanel-Duvelin";

// Makes the compiled-in pictures available; safe to call more than once.
void InitResources();

// Sets up the application object's names and resources; called before the QApplication is made.
// No application display name is set: Qt would append it to the caption of every dialog.
void PrepareApplication();

// The general error handler: shows the text of an error that escaped an event handler in a message
// box. The program goes on.
void ShowException(MessageBoxes& boxes, std::exception_ptr error);

// Runs one event handler and hands any error to the general error handler, so that no exception ever
// unwinds through the GUI toolkit's own frames.
template <class Handler> void Guarded(MessageBoxes& boxes, Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ShowException(boxes, std::current_exception());
    }
}

} // namespace duvelin
