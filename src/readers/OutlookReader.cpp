#include "readers/OutlookReader.h"

#include "common/CodePage.h"
#include "common/Error.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "readers/OutlookFields.h"

#include <algorithm>
#include <limits>

namespace duvelin {

namespace {

bool ForbiddenInFileName(char c) {
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return static_cast<unsigned char>(c) < 0x20;
    }
}

// The folder's item count; its "Items" collection is fetched anew for every use.
std::int32_t ItemCount(const AutoValue& folder) {
    return ValueToInt32(folder.Call("Items").Call("Count"));
}

// Reads what marks a distribution list. Its members are not exported; the list's own properties make
// its record like any contact's, so each item gives exactly one line.
void ProbeDistributionList(const AutoValue& item) {
    try {
        item.Call("DLName");
    } catch (const Error&) {
        return; // a contact
    }
    try {
        AutoValue members = item.Call("Members");
        ValueToInt32(members.Call("Items").Call("Count"));
    } catch (const Error&) {
        // The member count is not used; a list whose members cannot be read is exported all the same.
    }
}

// Progress values are the counts plus 50 or 100; a count near the largest integer must not overflow.
void Report(const std::function<void(int)>& callback, std::int64_t value) {
    if (callback)
        callback(static_cast<int>(std::min<std::int64_t>(value, std::numeric_limits<int>::max())));
}

} // namespace

std::string CleanFolderName(std::string_view folderName) {
    std::string name(folderName);
    for (char& c : name)
        if (ForbiddenInFileName(c))
            c = '_';
    return name;
}

std::string OutlookNamePart(std::string_view folderName) {
    // Outlook's values, the folder name too, come in the code page; a path is the program's UTF-8.
    return std::string(PathSep) + "Outlook-" + CleanFolderName(AnsiToUtf8(folderName)) + ".txt";
}

OutlookRead ReadOutlookContacts(const AutomationFactory& createObject, SettingsStore& settings,
                                const RegionalSettings& regional, const OutlookReadCallbacks& callbacks) {
    OutlookRead read;
    Report(callbacks.setProgressMaximum, 100);
    Report(callbacks.setProgressPosition, 5);

    AutoObject application = createObject(std::string(OutlookProgId));
    Report(callbacks.setProgressPosition, 10);
    const AutoValue nameSpace = application.Call("GetNameSpace", {AutoValue("MAPI")});
    Report(callbacks.setProgressPosition, 15);
    // Outlook shows its folder dialog; the call returns when the user has closed it. When no folder was
    // picked, the next call on the result fails.
    const AutoValue folder = nameSpace.Call("PickFolder");
    read.folderName = ValueToText(folder.Call("AddressBookName"), regional);

    Report(callbacks.setProgressMaximum, std::int64_t{ItemCount(folder)} + 100);
    // The records go to the data folder as they are read; the file's path is taken after the loop.
    ExportBody body(
        [&] { return JoinExportPath(settings.ReadText("Data"), OutlookNamePart(read.folderName)); });
    body.AppendText(OutlookHeaderLine());
    std::string record;
    read.lineCount = ItemCount(folder);
    const std::int32_t itemCount = ItemCount(folder);

    for (std::int64_t i = 1; i <= itemCount; ++i) {
        if (callbacks.cancelled && callbacks.cancelled()) {
            read.cancelled = true;
            break;
        }
        Report(callbacks.setProgressPosition, i + 50);
        const AutoValue item = folder.Call("Items").Call("Item", {AutoValue(static_cast<std::int32_t>(i))});
        ProbeDistributionList(item);
        record.clear();
        AppendContactRecord(record, item, regional);
        body.AppendText(record);
        ++read.records;
        if (callbacks.processEvents)
            callbacks.processEvents();
    }
    if (read.cancelled)
        read.lineCount = read.records;
    application.Release();

    read.path = JoinExportPath(settings.ReadText("Data"), OutlookNamePart(read.folderName));
    read.written = WriteExportFile(read.path, OutlookSourceLine, read.lineCount, body);
    return read;
}

} // namespace duvelin
