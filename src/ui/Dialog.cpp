#include "ui/Dialog.h"

#include "ui/EnterKey.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace duvelin {

TDialog::TDialog(QWidget* owner, const QString& caption, QSize clientSize, bool stayOnTop) : QDialog(owner) {
    setWindowTitle(caption);
    Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint;
    if (stayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setFixedSize(Scaled(clientSize));
    SetLayoutFont(this);
    EnterPressesFocusedButton(this);
}

void TDialog::showEvent(QShowEvent* event) {
    FitTexts(this);
    QDialog::showEvent(event);
}

void TDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (escapeButton_ && escapeButton_->isEnabled())
            escapeButton_->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QPlainTextEdit* MakeLogMemo(QWidget* parent, Geometry geometry) {
    auto* memo = Place(new QPlainTextEdit(parent), geometry);
    memo->setReadOnly(true);
    memo->setAccessibleName(QStringLiteral("Protokoll"));
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette face = memo->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    memo->setPalette(face);
    return memo;
}

QPushButton* MakeDialogButton(QWidget* parent, Geometry geometry, const QString& text) {
    auto* button = Place(new QPushButton(text, parent), geometry);
    // Not Qt's "auto default", which makes the first button the default one when the window opens:
    // Enter would then press Cancel. Enter presses the focused button (EnterPressesFocusedButton)
    // and, elsewhere in the window, the button set as default.
    button->setAutoDefault(false);
    return button;
}

} // namespace duvelin
