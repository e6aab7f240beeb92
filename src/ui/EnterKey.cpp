/*
 * An event filter on a window turns Enter into a click on that window's focused push button.
 * Events it does not consume go on to the window's own handling.
 */
#include "ui/EnterKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace duvelin {
namespace {

class EnterFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Sees the key press when it reaches the window: the focused control has not taken it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries this modifier, so it must not count as one held down.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || modifiers != Qt::NoModifier)
            return false;
        auto* window = static_cast<QWidget*>(watched);
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (!button || button->window() != window || !button->isVisible())
            return false;
        if (button->isEnabled())
            button->click();
        // Consumed even when the button is disabled; otherwise the default button would be pressed
        // in its place.
        return true;
    }
};

} // namespace

void EnterPressesFocusedButton(QWidget* window) {
    // As the window's child, the filter is deleted with it.
    window->installEventFilter(new EnterFilter(window));
}

} // namespace duvelin
