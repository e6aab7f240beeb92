#pragma once

#include "readers/Automation.h"
#include "readers/ReadStep.h"
#include "ui/ReaderDialog.h"

namespace duvelin {

class TClickLabel;

// The window that reads the contacts of one Outlook folder, picked in Outlook's own folder dialog, and
// writes them to the export file "Outlook-<folder>.txt" in the data folder.
class TFOutlookSync : public TCancellableReaderDialog {
    Q_OBJECT
public:
    TFOutlookSync(SettingsStore& settings, MessageBoxes& boxes, RegionalSettings regional, QWidget* owner,
                  AutomationFactory createObject = CreateOleObject);

    // Reads the folder and writes the export file; true when every item was read (a failed write is
    // reported and still gives true), false when Cancel stopped the reading. A failure of Outlook's
    // automation leaves as Error, with no file written. The caller shows the window first.
    bool LoadData(QObject* sender = nullptr);

    void sQueryClick();

    TClickLabel* sQuery;

private:
    AutomationFactory createObject_;
};

// Outlook's read step: reads the contacts of the folder the user picks, in this window.
ReadResult ReadOutlook(const ReadStep& step);

} // namespace duvelin
