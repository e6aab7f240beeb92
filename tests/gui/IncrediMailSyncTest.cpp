#include "readers/IncrediMailSync.h"

#include "ScratchFolder.h"
#include "SqliteFile.h"
#include "TestMessageBoxes.h"
#include "common/FileSettingsBackend.h"

#include <QPlainTextEdit>
#include <filesystem>
#include <gtest/gtest.h>

namespace duvelin {
namespace {

namespace fs = std::filesystem;

// The address-book window over a real settings file, a real SQLite address book and a data folder.
class IncrediMailSyncTest : public testing::Test {
protected:
    IncrediMailSyncTest() : backend_(folder_ / "HKEY_CURRENT_USER.reg"), settings_(backend_) {
        fs::create_directories(folder_.Path() / "data");
        settings_.WriteText("Data", (folder_.Path() / "data").string() + "/");
    }

    void SetLocation(const std::string& applicationPath, const std::string& identity) {
        settings_.WriteSetting(RootKey::CurrentUser, "\\Software\\IncrediMail", "ApplicationPath", 1,
                               applicationPath);
        settings_.WriteSetting(RootKey::CurrentUser, "\\Software\\IncrediMail\\Identities", "", 1, identity);
    }

    // Makes the address book of identity `id` below `root` with the given rows.
    static void MakeAddressBook(const fs::path& root, const std::string& id, const std::string& inserts) {
        const fs::path folder = root / "Identities" / id / "AddressBook";
        fs::create_directories(folder);
        SqliteFile db((folder / "AddrBook.db3").string());
        db.Exec("create table CONTACTS (ID integer, Name text, Notes text);" + inserts);
    }

    bool Read() {
        TFIncrediMailSync dialog(settings_, boxes_, RegionalSettings::German(), nullptr);
        dialog.show();
        bool result = dialog.ReadAddressBook();
        fieldNames_ = dialog.MLog->toPlainText().toStdString();
        return result;
    }

    std::string ExportFile() { return ScratchFolder::ReadFile(folder_.Path() / "data" / "Incredimail.txt"); }

    ScratchFolder folder_;
    FileSettingsBackend backend_;
    SettingsStore settings_;
    TestMessageBoxes boxes_;
    std::string fieldNames_;
};

TEST_F(IncrediMailSyncTest, CopiesEveryRowAndEscapesLineBreaks) {
    // An application path ending in a separator gives two in a row, which still finds the file.
    MakeAddressBook(folder_.Path() / "im", "{A1}",
                    "insert into CONTACTS values (1, 'Anna', 'Zeile 1' || char(13,10) || 'Zeile 2');"
                    "insert into CONTACTS values (2, 'Otto\tB', null);");
    SetLocation((folder_.Path() / "im").string() + "/", "{A1}");

    EXPECT_TRUE(Read());

    EXPECT_EQ(ExportFile(), "#Data: Incredimail\r\n#Lines: 2\r\n"
                            "#Fieldnames: ID\tName\tNotes\t\n\r"
                            "1\tAnna\tZeile 1\\r\\nZeile 2\t\r\n"
                            "2\tOtto\\tB\t\t\r\n"
                            "\r\n");
    EXPECT_EQ(fieldNames_, "FeldNamen: \n    ID\n    Name\n    Notes\n");
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(IncrediMailSyncTest, EmptyTableGivesFieldNamesAndCountZero) {
    MakeAddressBook(folder_.Path() / "im", "{A1}", "");
    SetLocation((folder_.Path() / "im").string(), "{A1}");

    EXPECT_TRUE(Read());
    EXPECT_EQ(ExportFile(), "#Data: Incredimail\r\n#Lines: 0\r\n#Fieldnames: ID\tName\tNotes\t\n\r\r\n");
}

TEST_F(IncrediMailSyncTest, MissingAddressBookIsReportedAndCreatesNothing) {
    MakeAddressBook(folder_.Path() / "im", "{A1}", "");
    // No identity value: the path holds the separator twice where the identity's folder belongs, and
    // names a folder that exists here, so a reader that opened the file for writing would create it.
    const fs::path named = folder_.Path() / "im" / "Identities" / "AddressBook";
    fs::create_directories(named);
    settings_.WriteSetting(RootKey::CurrentUser, "\\Software\\IncrediMail", "ApplicationPath", 1,
                           (folder_.Path() / "im").string());

    EXPECT_FALSE(Read());

    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Info);
    EXPECT_NE(boxes_.shown[0].text.find(" ---- "), std::string::npos) << boxes_.shown[0].text;
    EXPECT_EQ(ExportFile(), "#Data: Incredimail\r\n#Lines: 0\r\n\r\n");
    EXPECT_FALSE(fs::exists(named / "AddrBook.db3"));
    EXPECT_TRUE(fs::is_empty(named));
    // The identity's default value was missing, so reading it created it empty.
    auto key = backend_.OpenKey(RootKey::CurrentUser, "\\Software\\IncrediMail\\Identities",
                                SettingsBackend::Access::Read);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->QueryValue(""), (StoredValue{RegType::String, ""}));
}

TEST_F(IncrediMailSyncTest, UnwritableDataFolderShowsTheErrorBox) {
    MakeAddressBook(folder_.Path() / "im", "{A1}", "insert into CONTACTS values (1, 'Anna', '');");
    SetLocation((folder_.Path() / "im").string(), "{A1}");
    settings_.WriteText("Data", (folder_.Path() / "fehlt").string() + "/");

    EXPECT_TRUE(Read());
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].kind, TestMessageBoxes::Shown::Error);
    EXPECT_EQ(boxes_.shown[0].text.rfind(
                  "ERROR! (" + (folder_.Path() / "fehlt").string() + "//Incredimail.txt) IORESULT:", 0),
              0u)
        << boxes_.shown[0].text;
}

} // namespace
} // namespace duvelin
