#include "ui/KeyboardCues.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace duvelin {

KeyboardCueStyle::KeyboardCueStyle(bool systemShowsCues)
    : QProxyStyle(static_cast<QStyle*>(nullptr)), systemCues_(systemShowsCues) {}

int KeyboardCueStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
    if (hint == SH_UnderlineShortcut)
        return altHeld_ || systemCues_ ? 1 : 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

bool KeyboardCueStyle::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Alt alone, or Alt together with a letter: the cues show until Alt is let go.
        if (key->key() == Qt::Key_Alt)
            SetAltHeld(event->type() == QEvent::KeyPress);
        else if (event->type() == QEvent::KeyPress && !(key->modifiers() & Qt::AltModifier))
            SetAltHeld(false);
        break;
    }
    case QEvent::ApplicationDeactivate:
    case QEvent::WindowDeactivate:
        // Alt let go in another window never reaches this one.
        SetAltHeld(false);
        break;
    default:
        break;
    }
    return QProxyStyle::eventFilter(watched, event);
}

void KeyboardCueStyle::SetAltHeld(bool held) {
    if (held == altHeld_)
        return;
    altHeld_ = held;
    // Repainting a window repaints its controls with it.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->update();
}

void InstallKeyboardCues(QApplication& application, bool systemShowsCues) {
    auto* style = new KeyboardCueStyle(systemShowsCues); // owned by the application once set
    QApplication::setStyle(style);
    application.installEventFilter(style);
}

} // namespace duvelin
