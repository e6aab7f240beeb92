#pragma once

#include "common/Error.h"
#include "common/Regional.h"
#include "export/ExportFile.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace duvelin {

// The query that reads the whole address book.
inline constexpr std::string_view AddressBookQuery = "select * from CONTACTS;";
// The first line of the address book's export file.
inline constexpr std::string_view AddressBookSourceLine = "#Data: Incredimail";

// The name part of the address book's export file, after the data folder: the platform's separator and
// "Incredimail.txt".
std::string AddressBookNamePart();

// The address book of one IncrediMail identity: the application path, "Identities", the identity's
// folder, "AddressBook", "AddrBook.db3", joined by the platform's separator as they stand.
std::string AddressBookPath(std::string_view applicationPath, std::string_view identityFolder);

struct AddressBookCallbacks {
    // Lets the user interface handle pending events: twice before the file is opened, after each row.
    std::function<void()> processEvents;
    // Shows the field-name display once the field names are read.
    std::function<void(const std::string& display)> showFieldNames;
};

// What one read of the address book gave: the export body as far as it got (on its way to the export
// file), the records begun, and the failure that ended it early (SQLite's message and kind), if any.
struct AddressBookRead {
    ExportBody body;
    std::int32_t count = 0;
    bool fieldNamesRead = false;
    std::optional<Error> error;
};

// Reads every row of CONTACTS from the SQLite file at `path` into an export body bound for
// the path `exportPath` gives, asked for once the body outgrows its buffer (without one the body stays
// in memory). SQLite failures are returned in `error`, never
// thrown; the caller shows them and writes the export file in any case.
AddressBookRead ReadAddressBookFile(const std::string& path, const RegionalSettings& regional,
                                    const AddressBookCallbacks& callbacks,
                                    std::function<ExportPath()> exportPath = {});

} // namespace duvelin
