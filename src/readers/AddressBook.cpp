#include "readers/AddressBook.h"

#include "common/Paths.h"
#include "readers/SqliteDb.h"

namespace duvelin {

namespace {

void ProcessEvents(const AddressBookCallbacks& callbacks) {
    if (callbacks.processEvents)
        callbacks.processEvents();
}

} // namespace

std::string AddressBookPath(std::string_view applicationPath, std::string_view identityFolder) {
    std::string path(applicationPath);
    path.append(PathSep).append("Identities").append(PathSep).append(identityFolder);
    path.append(PathSep).append("AddressBook").append(PathSep).append("AddrBook.db3");
    return path;
}

AddressBookRead ReadAddressBookFile(const std::string& path, const RegionalSettings& regional,
                                    const AddressBookCallbacks& callbacks,
                                    std::function<ExportPath()> exportPath) {
    AddressBookRead read;
    if (exportPath)
        read.body = ExportBody(std::move(exportPath));
    ExportBody& body = read.body;
    ProcessEvents(callbacks);
    ProcessEvents(callbacks);
    try {
        SqliteDatabase db(path);
        SqliteQuery query(db, AddressBookQuery, regional);
        const auto& names = query.FieldNames();
        body.AddFieldNames(FieldNameStyle::AddressBook, names);
        read.fieldNamesRead = true;
        if (callbacks.showFieldNames)
            callbacks.showFieldNames(FieldNameDisplay(names));

        int columns = static_cast<int>(names.size());
        while (query.HasRow()) {
            body.BeginRecord();
            for (int column = 0; column < columns; ++column)
                body.AppendValue(query.ValueText(column));
            body.EndRecord();
            query.Next();
            ProcessEvents(callbacks);
        }
    } catch (const Error& error) {
        read.error = error;
    }
    read.count = body.Count();
    return read;
}

std::string AddressBookNamePart() {
    return std::string(PathSep) + "Incredimail.txt";
}

} // namespace duvelin
