/*
 * Checks how an address book database is found, read and turned into export text. Most tests build
 * a small SQLite file in a scratch folder, run the reader on it through the fixture's Read, and
 * compare the body, the row count, the error and the recorded callbacks. Failures are provoked
 * before the first row and between rows, since what was read up to then must survive. The last
 * test carries a result on into an export file.
 */
#include "readers/AddressBook.h"

#include "ScratchFolder.h"
#include "SqliteFile.h"
#include "common/Paths.h"
#include "export/ExportFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace duvelin {
namespace {

using namespace std::string_literals;

// The parts are joined without trimming or checking, so an empty part still leaves its separators:
// with "/" as separator, two empty arguments give "/Identities//AddressBook/AddrBook.db3".
TEST(AddressBookPath, JoinedAsTheyStand) {
    const std::string s(PathSep);
    const std::string tail = s + "AddressBook" + s + "AddrBook.db3";
    struct Case {
        std::string application, identity, expected;
    };
    const Case cases[] = {
        {"/im", "{4711}", "/im" + s + "Identities" + s + "{4711}" + tail},
        {"/im" + s, "{4711}", "/im" + s + s + "Identities" + s + "{4711}" + tail}, // two separators in a row
        {"/im", "", "/im" + s + "Identities" + s + tail},                          // identity missing
        {"", "", s + "Identities" + s + tail},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressBookPath(c.application, c.identity), c.expected);
}

// Gives each test its own folder and records what the reader calls back. The path is built from
// the folder, so the folder has to be declared first.
class AddressBookTest : public testing::Test {
protected:
    ScratchFolder folder;
    std::string path = folder / "AddrBook.db3";
    int events = 0;
    std::vector<std::string> displays;

    // Reads with German regional settings, which fix the date and decimal formats expected below.
    // The counters are not reset here, so the expected numbers hold for one call in a test.
    AddressBookRead Read() {
        AddressBookCallbacks callbacks;
        callbacks.processEvents = [this] {
            ++events;
        };
        callbacks.showFieldNames = [this](const std::string& display) {
            displays.push_back(display);
        };
        return ReadAddressBookFile(path, RegionalSettings::German(), callbacks);
    }
};

TEST_F(AddressBookTest, EmptyContactsTable) {
    // The SqliteFile is a temporary that is destroyed at the end of this statement, before Read
    // opens the same path.
    SqliteFile(path).Exec("CREATE TABLE CONTACTS(Name TEXT, Email TEXT);");
    AddressBookRead read = Read();
    EXPECT_FALSE(read.error);
    EXPECT_TRUE(read.fieldNamesRead);
    EXPECT_EQ(read.count, 0);
    // A tab follows every field name, the last one included. The heading line ends in \n\r, while
    // the data rows end in \r\n; the exact bytes are compared, so the two must not be unified.
    EXPECT_EQ(read.body.ToString(), "#Fieldnames: Name\tEmail\t\n\r");
    EXPECT_EQ(displays, std::vector<std::string>{"FeldNamen: \r\n    Name\r\n    Email\r\n"});
    // Two calls come without any row; the test with three rows expects one more for each row.
    EXPECT_EQ(events, 2);
}

TEST_F(AddressBookTest, MissingFile) {
    AddressBookRead read = Read();
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->Kind(), "ESQLiteException");
    EXPECT_NE(std::string(read.error->what()).find("unable to open database file"), std::string::npos);
    // The message has to name the file besides SQLite's own text.
    EXPECT_NE(std::string(read.error->what()).find(path), std::string::npos);
    EXPECT_FALSE(read.fieldNamesRead);
    EXPECT_EQ(read.count, 0);
    EXPECT_EQ(read.body.ToString(), "");
    EXPECT_TRUE(displays.empty());
    EXPECT_EQ(events, 2);
    // SQLite creates a missing file when it is opened with the default flags, so this fails if the
    // reader stops opening the database for existing files only.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST_F(AddressBookTest, NoContactsTable) {
    // This is a valid database, so the failure comes from the query for CONTACTS and not from
    // opening the file; no field name is known by then.
    SqliteFile(path).Exec("CREATE TABLE KONTAKTE(Name TEXT);");
    AddressBookRead read = Read();
    ASSERT_TRUE(read.error);
    EXPECT_NE(std::string(read.error->what()).find("no such table: CONTACTS"), std::string::npos);
    EXPECT_FALSE(read.fieldNamesRead);
    EXPECT_EQ(read.body.ToString(), "");
}

TEST_F(AddressBookTest, RowsWithTypedColumnsAndLineBreaks) {
    SqliteFile(path).Exec(
        "CREATE TABLE CONTACTS(ID INTEGER, Name TEXT, Notiz TEXT, Geburtstag DATE, Rabatt REAL, Aktiv "
        "BOOLEAN);"
        "INSERT INTO CONTACTS VALUES(1, 'Anna Äbel', 'Zeile 1' || char(13, 10) || 'Zeile 2', '1980-05-17', "
        "2.5, 1);"
        "INSERT INTO CONTACTS VALUES(2, 'Bernd', '', NULL, NULL, 0);"
        "INSERT INTO CONTACTS VALUES(3, 'C:\\Daten', 'a' || char(9) || 'b', 'unbekannt', 0.1, NULL);");
    const auto before = ScratchFolder::ReadFile(path);
    AddressBookRead read = Read();
    EXPECT_FALSE(read.error) << read.error->what();
    EXPECT_TRUE(read.fieldNamesRead);
    EXPECT_EQ(read.count, 3);
    // The declared column type decides the format: a DATE of 1980-05-17 becomes 17.05.1980, a REAL
    // of 2.5 becomes 2,5 and a BOOLEAN of 1 becomes True. A date that cannot be parsed stays as it
    // is, and NULL gives an empty field. Line breaks and tabs inside a value are written as
    // escapes, but the single backslash of C:\Daten is not doubled.
    EXPECT_EQ(read.body.ToString(), "#Fieldnames: ID\tName\tNotiz\tGeburtstag\tRabatt\tAktiv\t\n\r"
                                    "1\tAnna Äbel\tZeile 1\\r\\nZeile 2\t17.05.1980\t2,5\tTrue\t\r\n"
                                    "2\tBernd\t\t\t\tFalse\t\r\n"
                                    "3\tC:\\Daten\ta\\tb\tunbekannt\t0,1\t\t\r\n");
    EXPECT_EQ(events, 2 + 3);
    EXPECT_EQ(ScratchFolder::ReadFile(path), before) << "the address book is only read";
}

// A row that SQLite fails on ends the read: the rows before it are complete, counted and kept.
TEST_F(AddressBookTest, ErrorWhileRowsAreRead) {
    // Row 3 holds the smallest 64-bit integer, whose absolute value does not fit in 64 bits, so
    // abs() fails when that row is computed. The view puts this failure behind the name CONTACTS,
    // after two good rows (abs(-1) = 1, abs(-2) = 2); row 4 is never delivered.
    SqliteFile(path).Exec("CREATE TABLE raw(id INTEGER, name TEXT, n INTEGER);"
                          "INSERT INTO raw VALUES(1, 'eins', -1), (2, 'zwei', -2),"
                          " (3, 'drei', -9223372036854775807 - 1), (4, 'vier', -4);"
                          "CREATE VIEW CONTACTS AS SELECT name, abs(n) AS n FROM raw;");
    AddressBookRead read = Read();
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->Kind(), "ESQLiteException");
    EXPECT_NE(std::string(read.error->what()).find("integer overflow"), std::string::npos)
        << read.error->what();
    EXPECT_TRUE(read.fieldNamesRead);
    EXPECT_EQ(read.count, 2);
    EXPECT_EQ(read.body.ToString(), "#Fieldnames: name\tn\t\n\reins\t1\t\r\nzwei\t2\t\r\n");
}

// A damaged page in the middle of the table: the rows before it are kept, the error is reported.
TEST_F(AddressBookTest, CorruptPageWhileRowsAreRead) {
    const int rows = 60;
    std::vector<long> leaves;
    {
        // The inner block ends the life of this object before the file's bytes are overwritten
        // below.
        SqliteFile file(path);
        file.Exec("PRAGMA page_size = 4096; CREATE TABLE CONTACTS(id INTEGER PRIMARY KEY, name TEXT);");
        // hex(zeroblob(500)) is 1000 zeros, turned into 1000 times "x". Sixty such rows need at
        // least 15 pages of 4096 bytes, so the table has leaves well before and after the middle
        // one.
        for (int i = 1; i <= rows; ++i)
            file.Exec("INSERT INTO CONTACTS VALUES(" + std::to_string(i) + ", 'Kontakt " + std::to_string(i) +
                      " ' || replace(hex(zeroblob(500)), '0', 'x'));");
        // Ordering by path lists the leaf pages from left to right in the tree, which is the order
        // of the ids, so the middle entry holds rows from the middle of the table.
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(file.Handle(),
                               "SELECT pageno FROM dbstat WHERE name = 'CONTACTS' AND pagetype = 'leaf' "
                               "ORDER BY path",
                               -1, &raw, nullptr) != SQLITE_OK) {
            // The pages are found through dbstat, which SQLite has only when built with
            // SQLITE_ENABLE_DBSTAT_VTAB (Debian's is; the one linked into the Windows program is not).
            sqlite3_finalize(raw);
            GTEST_SKIP() << "this SQLite has no dbstat table to find the table's pages";
        }
        while (sqlite3_step(raw) == SQLITE_ROW)
            leaves.push_back(static_cast<long>(sqlite3_column_int64(raw, 0)));
        sqlite3_finalize(raw);
    }
    ASSERT_GE(leaves.size(), 4u);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // Page numbers start at 1: page 5 begins at byte (5 - 1) * 4096 = 16384. The factor must
        // match the page_size set above.
        file.seekp((leaves[leaves.size() / 2] - 1) * 4096);
        // 0xff is no valid type for a b-tree page, so SQLite reports the damage as soon as it
        // reaches this leaf.
        std::string garbage(4096, '\xff');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }

    AddressBookRead read = Read();
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->Kind(), "ESQLiteException");
    EXPECT_NE(std::string(read.error->what()).find("malformed"), std::string::npos) << read.error->what();
    EXPECT_TRUE(read.fieldNamesRead);
    EXPECT_GT(read.count, 0);
    EXPECT_LT(read.count, rows);
    const std::string body = read.body.ToString();
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body.substr(body.size() - 2), "\r\n");
    // The last row in the body must be the one whose id equals the count, so no row is lost or
    // left uncounted. The space after the number keeps "Kontakt 2" from matching "Kontakt 28".
    EXPECT_EQ(body.find("Kontakt " + std::to_string(read.count) + " "), body.rfind("Kontakt "));
}

TEST_F(AddressBookTest, LargeValuesArriveWhole) {
    std::string text(1 << 20, 'x');
    // One character to be escaped lies inside the megabyte and one at its very end, where a cut
    // would show.
    text[1000] = '\t';
    text.back() = '\n';
    std::string blob(1 << 20, '\0');
    // Since 7 is odd, i * 7 runs through all 256 byte values, starting with a zero byte; a reader
    // that took the blob for a C string would stop there.
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<char>(i * 7);
    {
        SqliteFile file(path);
        file.Exec("CREATE TABLE CONTACTS(Notiz TEXT, Bild BLOB);");
        file.InsertBound("INSERT INTO CONTACTS VALUES(?, ?)", text, blob);
    }
    AddressBookRead read = Read();
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.count, 1);
    // The expectation uses EscapeValue itself, so this test checks that the values arrive whole,
    // not how they are escaped.
    std::string expected =
        "#Fieldnames: Notiz\tBild\t\n\r" + EscapeValue(text) + "\t" + EscapeValue(blob) + "\t\r\n";
    const std::string body = read.body.ToString();
    EXPECT_EQ(body.size(), expected.size());
    // Compared as a bool, so that a failure does not print megabytes of text.
    EXPECT_TRUE(body == expected);
}

// Read and written the way the reader dialog does it.
TEST_F(AddressBookTest, ExportFileFromTheRead) {
    SqliteFile(path).Exec(
        "CREATE TABLE CONTACTS(Name TEXT, Ort TEXT); INSERT INTO CONTACTS VALUES('Anna', 'Bonn');");
    AddressBookRead read = Read();
    ASSERT_FALSE(read.error);
    ExportPath target = JoinExportPath(folder.Text(), AddressBookNamePart());
    ASSERT_TRUE(WriteExportFile(target, AddressBookSourceLine, read.count, read.body).Ok());
    // The count goes into the "#Lines" heading, and the file adds one more \r\n after the body's
    // own last line end.
    EXPECT_EQ(ScratchFolder::ReadFile(folder.Path() / "Incredimail.txt"),
              "#Data: Incredimail\r\n#Lines: 1\r\n#Fieldnames: Name\tOrt\t\n\rAnna\tBonn\t\r\n\r\n");
}

} // namespace
} // namespace duvelin
