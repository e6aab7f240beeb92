#pragma once

#include "common/Regional.h"
#include "export/ExportFile.h"
#include "readers/Automation.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace duvelin {

class SettingsStore;

inline constexpr std::string_view OutlookProgId = "Outlook.Application";
// The first line of the Outlook export file.
inline constexpr std::string_view OutlookSourceLine = "#Data: Outlook";

// The folder name as it may stand in a file name: the path separators, the characters Windows does
// not allow in file names (: * ? " < > |) and the control characters 0x00..0x1F each become "_", so
// the file always lands directly in the data folder.
std::string CleanFolderName(std::string_view folderName);
// The name part of the Outlook export file: the separator, "Outlook-", the cleaned folder name, ".txt".
std::string OutlookNamePart(std::string_view folderName);

// What the run reports to its window, and asks of it.
struct OutlookReadCallbacks {
    std::function<void(int maximum)> setProgressMaximum;
    std::function<void(int position)> setProgressPosition;
    // Lets the user interface handle its pending events; called after each item.
    std::function<void()> processEvents;
    // Asked before each item: true stops the loop, and the records read so far are written.
    std::function<bool()> cancelled;
};

// The outcome of a run that reached its end.
struct OutlookRead {
    std::string folderName;     // the folder's "AddressBookName", as Outlook gives it
    ExportPath path;            // where the export file was written
    std::int32_t lineCount = 0; // the "#Lines: " value
    std::int32_t records = 0;   // record lines in the file
    bool cancelled = false;
    Status written; // the write's outcome; the caller reports a failure
};

// Reads the contacts of the Outlook folder that the user picks in Outlook's folder dialog and writes
// them to the export file in the data folder (setting "Data", read after the loop).
//
// Every item gives one record line of 102 columns; a distribution list is read like a contact. The
// "#Lines: " value is the folder's item count read before the loop; when the loop was cancelled it is
// the number of records written.
//
// A failure outside the per-column guards (no automation, a failed call on Outlook, its folder or an
// item that cannot be fetched) is thrown as Error: nothing is written, and every automation reference
// of the run is released.
OutlookRead ReadOutlookContacts(const AutomationFactory& createObject, SettingsStore& settings,
                                const RegionalSettings& regional, const OutlookReadCallbacks& callbacks);

} // namespace duvelin
