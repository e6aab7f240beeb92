#pragma once

#include "common/Regional.h"
#include "ui/Dialog.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace duvelin {

class MessageBoxes;
class SettingsStore;

// What every reader window has: the settings it reads its places from, the message boxes it reports
// through, the regional formats its values are written in, and a log memo that shows what is read.
class TReaderDialog : public TDialog {
    Q_OBJECT
public:
    QPlainTextEdit* MLog = nullptr;

protected:
    TReaderDialog(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional, QWidget* owner,
                  const QString& caption, QSize clientSize, bool stayOnTop);

    SettingsStore& settings_;
    MessageBoxes& boxes_;
    RegionalSettings regional_;
};

// A reader window whose read can be stopped: a progress bar, the log, and the buttons Cancel and OK.
// Showing the window starts a read (`Cancelled` cleared, OK disabled, Cancel enabled); Cancel, or the
// Escape key, sets `Cancelled` and hides the window; OK and the close box only hide it.
class TCancellableReaderDialog : public TReaderDialog {
    Q_OBJECT
public:
    virtual void FormShow();
    void BtnCancelClick();
    void BtnOKClick();

    QProgressBar* ProgressBar = nullptr;
    QPushButton *BtnCancel = nullptr, *BtnOK = nullptr;

protected:
    using TReaderDialog::TReaderDialog;

    // Where a window puts the progress bar and the log; the buttons stand side by side at `buttonTop`.
    struct Places {
        Geometry progressBar, log;
        int buttonTop;
    };
    // Creates the progress bar (range 0 to 100), the log and the two buttons below the window's own
    // controls, and binds the buttons to their handlers.
    void CreateReaderControls(const Places& places);
    // The read has run to its end: OK may close the window and Cancel has nothing left to stop.
    void ShowDone();

    void showEvent(QShowEvent* event) override;

    // Set by Cancel, and by a failure that ends the read; the read stops before its next step.
    bool Cancelled = false;
};

} // namespace duvelin
