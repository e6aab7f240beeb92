#pragma once

#include "readers/ReadStep.h"
#include "ui/ReaderDialog.h"

class QLabel;
class QPushButton;

namespace duvelin {

// The window that copies the address book of the current IncrediMail identity into its export file.
class TFIncrediMailSync : public TReaderDialog {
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
    QPushButton* Button1;
};

// The address book's read step: reads it in this window.
ReadResult ReadIncrediMail(const ReadStep& step);

} // namespace duvelin
