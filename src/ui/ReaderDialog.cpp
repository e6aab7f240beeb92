/*
 * Common parts of the dialogs that read data: a progress bar, a log, and a Cancel and an OK button
 * of which one is enabled at a time. CreateReaderControls has to run before the window is first
 * shown, because FormShow uses the buttons made there. FormShow sets the state for a new run, and
 * ShowDone swaps the buttons at its end.
 */
#include "ui/ReaderDialog.h"

#include "ui/Guarded.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>

namespace duvelin {

TReaderDialog::TReaderDialog(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional,
                             QWidget* owner, const QString& caption, QSize clientSize, bool stayOnTop)
    : TDialog(owner, caption, clientSize, stayOnTop), settings_(settings), boxes_(boxes),
      regional_(std::move(regional)) {}

void TCancellableReaderDialog::CreateReaderControls(const Places& places) {
    ProgressBar = Place(new QProgressBar(this), places.progressBar);
    ProgressBar->setRange(0, 100);
    ProgressBar->setAccessibleName(QStringLiteral("Fortschritt"));
    MLog = MakeLogMemo(this, places.log);
    BtnCancel = MakeDialogButton(this, {224, places.buttonTop, 75, 25}, QStringLiteral("&Abbruch"));
    BtnOK = MakeDialogButton(this, {312, places.buttonTop, 75, 25}, QStringLiteral("OK"));
    // While OK is disabled during a run, Enter outside the buttons presses nothing.
    BtnOK->setDefault(true);
    // Escape follows this button's state, so it does nothing once ShowDone has disabled it.
    escapeButton_ = BtnCancel;

    Bind(boxes_, BtnCancel, &QPushButton::clicked, this, &TCancellableReaderDialog::BtnCancelClick);
    Bind(boxes_, BtnOK, &QPushButton::clicked, this, &TCancellableReaderDialog::BtnOKClick);
}

void TCancellableReaderDialog::showEvent(QShowEvent* event) {
    TReaderDialog::showEvent(event);
    // Restoring the minimised window also delivers a show event, from the window system; it is no new
    // start and must not clear Cancelled, or the steps after a failed one would still run.
    if (!event->spontaneous())
        Guarded(boxes_, [this] { FormShow(); });
}

void TCancellableReaderDialog::FormShow() {
    Cancelled = false;
    BtnOK->setEnabled(false);
    BtnCancel->setEnabled(true);
}

void TCancellableReaderDialog::ShowDone() {
    BtnOK->setEnabled(true);
    BtnCancel->setEnabled(false);
}

void TCancellableReaderDialog::BtnCancelClick() {
    // Closing only hides the window, so this flag is what tells the work that the user gave up.
    Cancelled = true;
    close();
}

void TCancellableReaderDialog::BtnOKClick() {
    close();
}

} // namespace duvelin
