#pragma once

#include "app/Dialog.h"
#include "common/Regional.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace duvelin {

class MessageBoxes;
class SettingsStore;

// The window that copies the address book of the current IncrediMail identity into its export file.
class TFIncrediMailSync : public TDialog {
    Q_OBJECT
public:
    TFIncrediMailSync(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional,
                      QWidget* owner);

    // Reads the address book and writes the export file; true when the address book was opened and its
    // field names were read, even if reading its rows failed later.
    bool ReadAddressBook(QObject* sender = nullptr);
    // Closes the window; the reading goes on unseen.
    void BtnCancelClick();

    QLabel* StaticText1;
    QPlainTextEdit* MLog;
    QPushButton* Button1;

private:
    SettingsStore& settings_;
    MessageBoxes& boxes_;
    RegionalSettings regional_;
};

} // namespace duvelin
