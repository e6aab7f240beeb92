#pragma once

#include "app/Dialog.h"
#include "common/Regional.h"
#include "readers/Automation.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace duvelin {

class MessageBoxes;
class SettingsStore;
class TClickLabel;

// The window that reads the contacts of one Outlook folder, picked in Outlook's own folder dialog, and
// writes them to the export file "Outlook-<folder>.txt" in the data folder.
class TFOutlookSync : public TDialog {
    Q_OBJECT
public:
    TFOutlookSync(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional, QWidget* owner,
                  AutomationFactory createObject = CreateOleObject);

    // Reads the folder and writes the export file; true when every item was read (a failed write is
    // reported and still gives true), false when Cancel stopped the reading. A failure of Outlook's
    // automation leaves as Error, with no file written. The caller shows the window first.
    bool LoadData(QObject* sender = nullptr);

    void FormShow();
    void BtnCancelClick();
    void BtnOKClick();
    void sQueryClick();

    TClickLabel* sQuery;
    QProgressBar* ProgressBar;
    QPlainTextEdit* MLog;
    QPushButton *BtnCancel, *BtnOK;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsStore& settings_;
    MessageBoxes& boxes_;
    RegionalSettings regional_;
    AutomationFactory createObject_;
    bool Cancelled = false;
};

} // namespace duvelin
