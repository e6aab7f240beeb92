#pragma once

#include "ui/MessageBoxes.h"

#include <QObject>
#include <exception>
#include <type_traits>
#include <utility>

namespace duvelin {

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

// A callable that runs the window's handler with the event's arguments under Guarded; for the events
// that controls and clients report through callbacks (OnClick, OnInput ...).
template <class Window, class Result, class... Args>
auto Guard(MessageBoxes& boxes, std::type_identity_t<Window>* window, Result (Window::*handler)(Args...)) {
    return [&boxes, window, handler](Args... args) {
        Guarded(boxes, [&] { (window->*handler)(std::forward<Args>(args)...); });
    };
}

// Binds a Qt signal of `sender` to the window's handler, run under Guarded; the signal's arguments are
// not passed on. The binding ends with the window.
template <class Sender, class Signal, class Window, class Result>
QMetaObject::Connection Bind(MessageBoxes& boxes, Sender* sender, Signal signal,
                             std::type_identity_t<Window>* window, Result (Window::*handler)()) {
    return QObject::connect(sender, signal, window, Guard<Window>(boxes, window, handler));
}

} // namespace duvelin
