// The address book in a folder whose name holds an umlaut. IncrediMail's registry gives the path in the
// ANSI code page; SQLite opens files by UTF-8 name, so the reader must convert it first.

#include "ScratchFolder.h"
#include "SqliteFile.h"
#include "common/Paths.h"
#include "readers/AddressBook.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace duvelin {
namespace {

TEST(AddressBookAnsiPath, FolderWithAnUmlautIsFound) {
    // A German Windows, as the program's users have it: "\xFC" is "ü" in Windows-1252.
    ASSERT_EQ(GetACP(), 1252u);
    ScratchFolder folder;
    const std::string ansiFolder = folder.Text() + "\\M\xFCller";
    const std::string utf8Folder = folder.Text() + "\\M\xC3\xBCller";
    ASSERT_TRUE(CreateDirectoryA(ansiFolder.c_str(), nullptr));
    SqliteFile(utf8Folder + "\\AddrBook.db3")
        .Exec("CREATE TABLE CONTACTS(Name TEXT); INSERT INTO CONTACTS VALUES ('Anna');");

    AddressBookCallbacks callbacks;
    callbacks.processEvents = [] {
    };
    callbacks.showFieldNames = [](const std::string&) {
    };
    const AddressBookRead read =
        ReadAddressBookFile(ansiFolder + "\\AddrBook.db3", RegionalSettings::German(), callbacks);
    ASSERT_FALSE(read.error) << read.error->what();
    EXPECT_EQ(read.count, 1);
    EXPECT_EQ(read.body.ToString(), "#Fieldnames: Name\t\n\rAnna\t\r\n");
}

} // namespace
} // namespace duvelin
