#pragma once

#include "ui/Layout.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace duvelin {

// The program's small working windows: fixed size, system menu and minimise box, centred over their
// owner. Closing one only hides it; the work it runs goes on. The Escape key presses the button set as
// `escapeButton_`, when there is one and it is enabled.
class TDialog : public QDialog {
    Q_OBJECT
public:
    TDialog(QWidget* owner, const QString& caption, QSize clientSize, bool stayOnTop);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Fits the texts to the fonts at hand before the window is first painted.
    void showEvent(QShowEvent* event) override;

    QPushButton* escapeButton_ = nullptr;
};

// A read-only log memo with the button face as background and a vertical scroll bar when needed.
QPlainTextEdit* MakeLogMemo(QWidget* parent, Geometry geometry);

// A dialog's push button: Enter presses it while it has the focus, or, when it is the default button
// (setDefault), while no other button has the focus.
QPushButton* MakeDialogButton(QWidget* parent, Geometry geometry, const QString& text);

} // namespace duvelin
