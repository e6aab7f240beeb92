#include "readers/AddressBook.h"

#include "common/Paths.h"
#include "export/ExportFile.h"
#include "readers/SqliteDb.h"

#include <filesystem>
#include <system_error>

namespace duvelin {

namespace {

void ProcessEvents(const AddressBookCallbacks& callbacks) {
    if (callbacks.processEvents)
        callbacks.processEvents();
}

// The body is about as large as the data in the file, so room for that saves growing a large text
// step by step (and the copies that come with it).
std::size_t ExpectedBodySize(const std::string& path) {
    constexpr std::uintmax_t Limit = std::uintmax_t{1} << 30;
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), error);
    return error ? 0 : static_cast<std::size_t>(size < Limit ? size : Limit);
}

} // namespace

std::string AddressBookPath(std::string_view applicationPath, std::string_view identityFolder) {
    std::string path(applicationPath);
    path.append(PathSep).append("Identities").append(PathSep).append(identityFolder);
    path.append(PathSep).append("AddressBook").append(PathSep).append("AddrBook.db3");
    return path;
}

AddressBookRead ReadAddressBookFile(const std::string& path, const RegionalSettings& regional,
                                    const AddressBookCallbacks& callbacks) {
    AddressBookRead read;
    ExportBody body;
    ProcessEvents(callbacks);
    ProcessEvents(callbacks);
    try {
        SqliteDatabase db(path);
        SqliteQuery query(db, AddressBookQuery, regional);
        const auto& names = query.FieldNames();
        body.Reserve(ExpectedBodySize(path));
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
    read.body = body.TakeText();
    return read;
}

} // namespace duvelin
