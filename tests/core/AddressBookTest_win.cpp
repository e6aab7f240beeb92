// The address book in folders whose names hold letters outside ASCII: one of the code page and one
// outside it. The settings give the path in UTF-8, which is what SQLite opens files by.

#include "ScratchFolder.h"
#include "SqliteFile.h"
#include "common/Paths.h"
#include "readers/AddressBook.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace duvelin {
namespace {

TEST(AddressBookPath, FolderOutsideAsciiIsFound) {
    const wchar_t* wideNames[] = {L"M\u00FCller", L"Do\u011Fan"};
    const char* names[] = {"M\xC3\xBCller", "Do\xC4\x9F"
                                            "an"};
    for (int i = 0; i < 2; ++i) {
        ScratchFolder folder;
        const std::wstring wideFolder(folder.Text().begin(), folder.Text().end());
        ASSERT_TRUE(CreateDirectoryW((wideFolder + L"\\" + wideNames[i]).c_str(), nullptr));
        const std::string path = folder.Text() + "\\" + names[i] + "\\AddrBook.db3";
        SqliteFile(path).Exec("CREATE TABLE CONTACTS(Name TEXT); INSERT INTO CONTACTS VALUES ('Anna');");

        AddressBookCallbacks callbacks;
        callbacks.processEvents = [] {
        };
        callbacks.showFieldNames = [](const std::string&) {
        };
        const AddressBookRead read = ReadAddressBookFile(path, RegionalSettings::German(), callbacks);
        ASSERT_FALSE(read.error) << names[i] << ": " << read.error->what();
        EXPECT_EQ(read.count, 1);
        EXPECT_EQ(read.body.ToString(), "#Fieldnames: Name\t\n\rAnna\t\r\n");
    }
}

} // namespace
} // namespace duvelin
