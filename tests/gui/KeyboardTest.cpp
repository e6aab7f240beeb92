// The keyboard as Windows users work with it: Enter presses the focused button, Alt and a letter
// reaches a control, and the letters' underlines show only while Alt is held.
#include "WindowSet.h"
#include "ui/Controls.h"
#include "ui/KeyboardCues.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>
#include <map>
#include <qpa/qwindowsysteminterface.h>

namespace duvelin {
namespace {

// A key as the window system delivers it: shortcuts first, then the window's focused control.
void Press(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* handle = window->windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, QEvent::KeyPress, key, modifiers);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, QEvent::KeyRelease, key, modifiers);
    QApplication::processEvents();
}

void Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != window; ++i)
        QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), window);
}

// The controls of this window, not of the dialogs it owns.
template <class Control> std::vector<Control*> ControlsOf(QWidget* window) {
    std::vector<Control*> controls;
    for (Control* control : window->findChildren<Control*>())
        if (control->window() == window)
            controls.push_back(control);
    return controls;
}

// Lets every button of the window be pressed, with its handler taken off: only the press is counted.
void FreeButtons(QWidget* window) {
    for (QWidget* widget : ControlsOf<QWidget>(window))
        widget->setEnabled(true);
    for (QAbstractButton* button : ControlsOf<QAbstractButton>(window))
        QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
}

// How often each button of the window is pressed while `action` runs. A button's Alt-letter presses
// it as a click does, after a moment in which it is drawn pressed.
std::map<QAbstractButton*, int> Presses(QWidget* window, const std::function<void()>& action) {
    std::map<QAbstractButton*, int> presses;
    std::vector<QMetaObject::Connection> counting;
    for (QAbstractButton* button : ControlsOf<QAbstractButton>(window))
        counting.push_back(
            QObject::connect(button, &QAbstractButton::clicked, [&presses, button] { ++presses[button]; }));
    action();
    QElapsedTimer moment;
    moment.start();
    while (moment.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    for (const auto& connection : counting)
        QObject::disconnect(connection);
    return presses;
}

TEST(Keyboard, EnterPressesTheFocusedButtonInEveryWindow) {
    WindowSet set;
    for (const auto& [name, window] : set.windows) {
        SCOPED_TRACE(name);
        Activate(window);
        FreeButtons(window);
        const auto buttons = ControlsOf<QPushButton>(window);
        ASSERT_FALSE(buttons.empty());
        for (QPushButton* button : buttons) {
            SCOPED_TRACE(button->text().toStdString());
            button->setFocus();
            const auto presses = Presses(window, [&] {
                Press(window, Qt::Key_Return);
                Press(window, Qt::Key_Enter, Qt::KeypadModifier);
            });
            EXPECT_EQ(presses, (std::map<QAbstractButton*, int>{{button, 2}}));
        }
        window->hide();
    }
}

// Enter elsewhere in a dialog presses its default button, and nothing while that is disabled (a run
// in progress); in the wizard's fields it presses nothing.
TEST(Keyboard, EnterElsewherePressesOnlyAnEnabledDefaultButton) {
    WindowSet set;
    TFDataUpload* upload = nullptr;
    for (const auto& window : set.windows)
        if (std::string(window.name) == "DataUpload")
            upload = static_cast<TFDataUpload*>(window.widget);
    ASSERT_NE(upload, nullptr);
    Activate(upload);
    FreeButtons(upload);
    upload->MLog->setFocus();
    EXPECT_EQ(Presses(upload, [&] { Press(upload, Qt::Key_Return); }),
              (std::map<QAbstractButton*, int>{{upload->BtnOK, 1}}));
    upload->BtnOK->setEnabled(false);
    EXPECT_EQ(Presses(upload, [&] { Press(upload, Qt::Key_Return); }), (std::map<QAbstractButton*, int>{}));
    upload->hide();

    TMainForm& form = set.mainForm();
    Activate(&form);
    FreeButtons(&form);
    for (QLineEdit* field : {form.EUserName, form.EPassword}) {
        field->setFocus();
        EXPECT_EQ(Presses(&form, [&] { Press(&form, Qt::Key_Return); }), (std::map<QAbstractButton*, int>{}));
    }
}

// Each window's Alt-letters, written down once: every push button and every field's label has one,
// and none is used twice in a window.
TEST(Keyboard, AltLettersReachTheirControls) {
    const std::map<std::string, std::map<std::string, QString>> letters = {
        {"MainForm",
         {{"&Benutzername:", "B"},
          {"Pass&wort:", "W"},
          {"Passwort &testen", "T"},
          {"&Kalmora", "K"},
          {"&Outlook", "O"},
          {"&IncrediMail", "I"},
          {"Daten &auslesen starten", "A"},
          {"Daten &hochladen", "H"},
          {"&ServicePortal starten", "S"},
          {"Programm b&eenden", "E"}}},
        {"DataUpload", {{"&Abbruch", "A"}}},
        {"DBSync", {{"&Abbruch", "A"}}},
        {"IncrediMailSync", {{"&Abbrechen", "A"}}},
        {"OutlookSync", {{"&Abbruch", "A"}}},
    };
    WindowSet set;
    for (const auto& [name, window] : set.windows) {
        SCOPED_TRACE(name);
        std::map<std::string, QString> found;
        for (QAbstractButton* button : ControlsOf<QAbstractButton>(window)) {
            const QString letter = QKeySequence::mnemonic(button->text()).toString();
            if (!letter.isEmpty())
                found[button->text().toStdString()] = letter.mid(4); // after "Alt+"
        }
        for (QLabel* label : ControlsOf<QLabel>(window)) {
            const QString letter = QKeySequence::mnemonic(label->text()).toString();
            if (label->buddy() || !letter.isEmpty())
                found[label->text().toStdString()] = letter.mid(4);
        }
        // OK is the default button: Enter presses it, as in Windows' own dialogs.
        EXPECT_EQ(found, letters.at(name));
    }

    // Alt and the letter, as the window system delivers them, focus a field or press a button.
    TMainForm& form = set.mainForm();
    Activate(&form);
    FreeButtons(&form);
    form.BtnClose->setFocus();
    Press(&form, Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.EUserName);
    Press(&form, Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.EPassword);
    EXPECT_EQ(Presses(&form, [&] { Press(&form, Qt::Key_H, Qt::AltModifier); }),
              (std::map<QAbstractButton*, int>{{form.BtnUpload, 1}}));
    EXPECT_EQ(Presses(&form, [&] { Press(&form, Qt::Key_K, Qt::AltModifier); }),
              (std::map<QAbstractButton*, int>{{form.CheckGroup->Item(0), 1}}));
}

// Draws the button as it looks now, with Alt held, and after Alt is let go.
struct AltPictures {
    QImage plain, held, released;
};
AltPictures PicturesAroundAlt(TMainForm& form, QPushButton* button) {
    AltPictures pictures;
    pictures.plain = button->grab().toImage();
    QWindow* handle = form.windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::processEvents();
    pictures.held = button->grab().toImage();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        handle, QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::processEvents();
    pictures.released = button->grab().toImage();
    return pictures;
}

// The underlines show while Alt is held and not otherwise, so the captions look as designed; where the
// system is set to underline always, they always show.
TEST(Keyboard, UnderlinesShowOnlyWhileAltIsHeld) {
    WindowSet set;
    TMainForm& form = set.mainForm();
    Activate(&form);
    form.EUserName->setFocus();
    QPushButton* button = form.BtnClose;
    // Without Alt the caption is drawn as the caption without its letter mark.
    QPushButton unmarked(QStringLiteral("Programm beenden"), button->parentWidget());
    unmarked.setGeometry(button->geometry());
    unmarked.setFont(button->font());
    unmarked.setPalette(button->palette());
    unmarked.setIcon(button->icon());
    unmarked.setIconSize(button->iconSize());
    unmarked.show();

    const AltPictures byDefault = PicturesAroundAlt(form, button);
    EXPECT_NE(byDefault.held, byDefault.plain) << "no underline while Alt is held";
    EXPECT_EQ(byDefault.released, byDefault.plain);
    EXPECT_EQ(unmarked.grab().toImage(), byDefault.plain);

    InstallKeyboardCues(*qApp, true);
    const AltPictures always = PicturesAroundAlt(form, button);
    InstallKeyboardCues(*qApp, false);
    EXPECT_EQ(always.plain, byDefault.held);
    EXPECT_EQ(always.held, byDefault.held);
    EXPECT_EQ(always.released, byDefault.held);
}

} // namespace
} // namespace duvelin
