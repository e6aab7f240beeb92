/*
 * Checks the Outlook contacts reader against a fake object model, from the order of its calls to
 * the bytes of the file it writes. A fixture gives each test a scratch data folder and sends
 * automation calls, settings queries and progress callbacks into one list, so that their order can
 * be compared. Tests set up the fake's items, counts or failures first, then call Run and look at
 * the result, the file and the references still held. Parameterised suites cover single record
 * lines and failures, and two plain tests check the file name and the header line.
 */
#include "readers/OutlookReader.h"

#include "FakeOutlook.h"
#include "MemorySettings.h"
#include "ScratchFolder.h"
#include "common/Error.h"
#include "common/Paths.h"
#include "readers/OutlookFields.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>

namespace duvelin {
namespace {

namespace fs = std::filesystem;

// A parameterised case's name as GoogleTest accepts it.
template <class Case> std::string CaseName(const testing::TestParamInfo<Case>& info) {
    // GoogleTest takes letters, digits and underscores, so "no folder picked" becomes
    // "no_folder_picked". Case names must still differ after this, as names within a suite have to
    // be unique. The cast is needed because isalnum is undefined for negative char values, which
    // non-ASCII bytes can have.
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// A record line from the values of the columns given (1-based); all other columns empty.
std::string Line(const std::map<int, std::string>& columns) {
    // Each column ends with a tab, the last one too: {{40, "Anna"}} gives 39 tabs, the name, 63
    // tabs and the line end.
    std::string line;
    for (int column = 1; column <= int(OutlookColumnCount); ++column) {
        if (auto found = columns.find(column); found != columns.end())
            line += found->second;
        line += '\t';
    }
    return line + "\r\n";
}

// The column header line, written down once: 1583 bytes.
const std::string HeaderLine =
    "#Fieldnames: Account\tAnniversary\tAssistantName\tAssistantTelephoneNumber\t"
    "BillingInformation\tBirthday\tBody\tBusiness2TelephoneNumber\tBusinessAddress\t"
    "BusinessAddressCity\tBusinessAddressCountry\tBusinessAddressPostalCode\t"
    "BusinessAddressPostOfficeBox\tBusinessAddressState\tBusinessAddressStreet\tBusinessFaxNumber\t"
    "BusinessHomePage\tBusinessTelephoneNumber\tCallbackTelephoneNumber\tCarTelephoneNumber\t"
    "Categories\tChildren\tCompanyAndFullName\tCompanyMainTelephoneNumber\tCompanyName\t"
    "ComputerNetworkName\tDepartment\tEmail1Address\tEmail1AddressType\tEmail1DisplayName\t"
    "Email2Address\tEmail2AddressType\tEmail2DisplayName\tEmail3Address\tEmail3AddressType\t"
    "Email3DisplayName\tEntryID\tFileAs\tFileUnderID\tFirstName\tFTPSite\tFullName\t"
    "FullNameAndCompany\tGovernmentIDNumber\tGender\tGovernmentIDNumber\tHobby\t"
    "Home2TelephoneNumber\tHomeAddress\tHomeAddressCity\tHomeAddressCountry\tHomeAddressPostalCode\t"
    "HomeAddressPostOfficeBox\tHomeAddressState\tHomeAddressStree\tHomeFaxNumber\t"
    "HomeTelephoneNumber\tIMAddress\tImportance\tInitials\tInternetFreeBusyAddress\tISDNNumber\t"
    "JobTitle\tLanguage\tLastModificationTime\tLastName\tLastNameAndFirstName\tMailingAddress\t"
    "MailingAddressCity\tMailingAddressCountry\tMailingAddressPostalCode\t"
    "MailingAddressPostOfficeBox\tMailingAddressState\tMailingAddressStreet\tManagerName\t"
    "MessageClass\tMiddleName\tMileage\tMobileTelephoneNumber\tNickName\tOfficeLocation\t"
    "OrganizationalIDNumber\tPagerNumber\tPersonalHomePage\tPrimaryTelephoneNumber\tProfession\t"
    "RadioTelephoneNumber\tReferredBy\tSelectedMailingAddress\tSensitivity\tSize\tSpouse\tSubject\t"
    "Suffix\tTelexNumber\tTitle\tTTYTDDTelephoneNumber\tUser1\tUser2\tUser3\tUser4\tWebPage\t\r\n";

// The property read for each column: its name in the header line, but for column 55, whose name
// there lacks the last letter.
std::vector<std::string> Properties() {
    std::vector<std::string> names;
    std::size_t start = std::string("#Fieldnames: ").size();
    // A tab follows the last name as well, so the loop collects all 102 and stops when only the
    // line end is left.
    for (std::size_t tab; (tab = HeaderLine.find('\t', start)) != std::string::npos; start = tab + 1)
        names.push_back(HeaderLine.substr(start, tab - start));
    names.at(54) = "HomeAddressStreet";
    return names;
}

// A contact that answers every property with its column number, "v1" .. "v102".
FakeOutlook::Item FullContact() {
    FakeOutlook::Item item;
    const std::vector<std::string> properties = Properties();
    // GovernmentIDNumber is both column 44 and column 46, so the later assignment replaces "v44"
    // by "v46" and 101 distinct properties remain.
    for (std::size_t i = 0; i < properties.size(); ++i)
        item.properties[properties[i]] = AutoValue("v" + std::to_string(i + 1));
    return item;
}

std::string FullLine() {
    std::map<int, std::string> columns;
    for (int column = 1; column <= int(OutlookColumnCount); ++column)
        columns[column] = "v" + std::to_string(column);
    // Columns 44 and 46 read the same property, whose value is set for the later column.
    columns[44] = "v46";
    return Line(columns);
}

std::string Head(int lines) {
    return "#Data: Outlook\r\n#Lines: " + std::to_string(lines) + "\r\n" + HeaderLine;
}

// The reader over the object model of FakeOutlook, with the data folder in a scratch folder. Progress
// and event processing are recorded among the automation calls, so their order shows.
class OutlookReaderTest : public testing::Test {
protected:
    // The settings store works on `backend_`, so that member has to be declared before
    // `settings_`. Queries go into the list of automation calls, which shows whether the data
    // folder is looked up before or after Outlook is released.
    OutlookReaderTest() : settings_(backend_) {
        settings_.WriteText("Data", folder_.Text());
        backend_.onQuery = [this](std::string_view name) {
            outlook_.calls.push_back("Setting " + std::string(name));
        };
    }

    OutlookRead Run() {
        OutlookReadCallbacks callbacks;
        callbacks.setProgressMaximum = [this](int m) {
            outlook_.calls.push_back("Progress max " + std::to_string(m));
        };
        callbacks.setProgressPosition = [this](int p) {
            outlook_.calls.push_back("Progress " + std::to_string(p));
        };
        callbacks.processEvents = [this] {
            outlook_.calls.push_back("ProcessEvents");
            ++eventRounds_;
        };
        // Says yes once `cancelAfter_` event rounds have passed; 0 means no cancelling. It leaves
        // no entry in the call list, so the expected order does not depend on how often the reader
        // asks.
        callbacks.cancelled = [this] {
            return cancelAfter_ > 0 && eventRounds_ >= cancelAfter_;
        };
        return ReadOutlookContacts(outlook_.Factory(), settings_, RegionalSettings::German(), callbacks);
    }

    std::string File(const std::string& name = "Outlook-Kontakte.txt") {
        return ScratchFolder::ReadFile(folder_.Path() / name);
    }
    std::vector<std::string> FilesInDataFolder() {
        // The iteration order of a directory is unspecified, so this suits comparison with at most
        // one name.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    ScratchFolder folder_;
    MemorySettings backend_;
    SettingsStore settings_;
    FakeOutlook outlook_;
    int eventRounds_ = 0;
    int cancelAfter_ = 0;
};

TEST_F(OutlookReaderTest, OneContactTakesTheCallsInOrder) {
    outlook_.items = {FullContact()};

    const OutlookRead read = Run();

    // The progress maximum starts at 100 and grows by the folder's item count, here to 101. DLName
    // is asked first, to tell a list from a contact, and the properties follow in column order,
    // GovernmentIDNumber twice.
    std::vector<std::string> expected = {
        "Progress max 100", "Progress 5", "Create(Outlook.Application)", "Progress 10",
        "Application.GetNameSpace(\"MAPI\")", "Progress 15", "NameSpace.PickFolder", "Folder.AddressBookName",
        // The folder's items are fetched anew for the progress maximum, the line count and the loop.
        "Folder.Items", "Items.Count", "Progress max 101", "Folder.Items", "Items.Count", "Folder.Items",
        "Items.Count", "Progress 51", "Folder.Items", "Items.Item(1)", "Item1.DLName"};
    for (const std::string& property : Properties())
        expected.push_back("Item1." + property);
    // Outlook's application is released before the data folder is read and the file written.
    expected.insert(expected.end(), {"ProcessEvents", "Application released", "Setting Data"});
    EXPECT_EQ(outlook_.calls, expected);

    // 105 automation calls for one contact: "Items", "Item", "DLName" and the 102 properties.
    const auto itemCalls = outlook_.CallsStartingWith("Item1.").size();
    EXPECT_EQ(itemCalls + 2, 105u);

    EXPECT_EQ(File(), Head(1) + FullLine() + "\r\n");
    EXPECT_EQ(read.folderName, "Kontakte");
    EXPECT_EQ(read.path.text, folder_.Text() + std::string(PathSep) + "Outlook-Kontakte.txt");
    EXPECT_TRUE(read.written.Ok());
    EXPECT_FALSE(read.cancelled);
    EXPECT_EQ(outlook_.liveReferences, 0);
}

TEST_F(OutlookReaderTest, EmptyFolderGivesTheHeaderOnlyAndReplacesAnOldFile) {
    // The old file is put under the name the reader will use; comparing the whole file shows that
    // nothing of it is left.
    ScratchFolder::WriteFile(folder_.Path() / "Outlook-Kontakte.txt",
                             "alter Inhalt, viel länger als der neue?");

    const OutlookRead read = Run();

    EXPECT_EQ(File(), "#Data: Outlook\r\n#Lines: 0\r\n" + HeaderLine + "\r\n");
    EXPECT_TRUE(outlook_.CallsStartingWith("Items.Item").empty());
    // The third entry from the end. Only the release of the application and the settings query fit
    // after it, so an empty folder brings no event round.
    EXPECT_EQ(outlook_.calls.end()[-3], "Items.Count");
    EXPECT_EQ(read.records, 0);
}

// A property missing from `properties` fails when read, and its column is left empty. Whatever is
// not in `columns` is expected empty, so each case checks all 102 columns.
struct RecordCase {
    std::string name;
    std::map<std::string, AutoValue> properties;
    std::map<int, std::string> columns; // what the record line holds
};

class OutlookRecordTest : public OutlookReaderTest, public testing::WithParamInterface<RecordCase> {};

TEST_P(OutlookRecordTest, RecordLineHas102Columns) {
    outlook_.items = {FakeOutlook::Contact(GetParam().properties)};
    Run();
    EXPECT_EQ(File(), Head(1) + Line(GetParam().columns) + "\r\n");
}

std::map<std::string, AutoValue> AllBut(const std::string& property) {
    auto properties = FullContact().properties;
    properties.erase(property);
    return properties;
}

// Not meant for columns 44 and 46: they share a property, so its failure would empty both, while
// this erases one.
std::map<int, std::string> FullColumnsBut(int column) {
    std::map<int, std::string> columns;
    for (int c = 1; c <= int(OutlookColumnCount); ++c)
        columns[c] = "v" + std::to_string(c);
    columns[44] = "v46";
    columns.erase(column);
    return columns;
}

// A carriage return, a line feed and a tab each become one space, so CR LF gives two; the
// backslash and n in the WebPage path are ordinary text and stay. 45300.999 is still 09.01.2024,
// because the time is cut off, not rounded. Currency comes in ten-thousandths: 1234500 gives
// 123,45. A null or an object leaves its column empty without stopping the row. "falsch" must not
// appear, since the shortened name in the header line is not the property read.
INSTANTIATE_TEST_SUITE_P(
    Values, OutlookRecordTest,
    testing::Values(
        RecordCase{"breaks become spaces",
                   {{"Body", AutoValue("Zeile 1\r\nZeile 2")},
                    {"FirstName", AutoValue("a\tb")},
                    {"LastName", AutoValue("x\ny\rz")},
                    {"WebPage", AutoValue("C:\\Daten\\neu")}},
                   {{7, "Zeile 1  Zeile 2"}, {40, "a b"}, {66, "x y z"}, {102, "C:\\Daten\\neu"}}},
        RecordCase{"a failing property in the middle", AllBut("FileAs"), FullColumnsBut(38)},
        RecordCase{"the last property failing", AllBut("WebPage"), FullColumnsBut(102)},
        RecordCase{"nothing readable", {}, {}},
        RecordCase{"null and unconvertible values stay empty",
                   {{"Account", AutoValue::Null()},
                    {"Anniversary", AutoValue::Other("Decimal")},
                    {"AssistantName", AutoValue("A")},
                    {"Body", AutoValue(AutoObject())}},
                   {{3, "A"}}},
        RecordCase{"columns 44 and 46 carry one property",
                   {{"GovernmentIDNumber", AutoValue("123-45")}, {"Gender", AutoValue(std::int32_t{2})}},
                   {{44, "123-45"}, {45, "2"}, {46, "123-45"}}},
        RecordCase{
            "column 55 reads HomeAddressStreet",
            {{"HomeAddressStreet", AutoValue("Hauptstr. 1")}, {"HomeAddressStree", AutoValue("falsch")}},
            {{55, "Hauptstr. 1"}}},
        RecordCase{
            "dates drop the time of day, other kinds as text",
            {{"Birthday", AutoValue::Date(45292.75)},
             {"LastModificationTime", AutoValue::ByRef(AutoValue::Date(45300.999))},
             {"Importance", AutoValue(std::int32_t{1})},
             {"Mileage", AutoValue::Double(12.5)},
             {"Size", AutoValue::Currency(1234500)},
             {"User1", AutoValue::Bool(true)}},
            {{6, "01.01.2024"}, {65, "09.01.2024"}, {59, "1"}, {78, "12,5"}, {91, "123,45"}, {98, "True"}}}),
    CaseName<RecordCase>);

TEST_F(OutlookReaderTest, DistributionListsGiveOneLineEachLikeContacts) {
    FakeOutlook::Item team =
        FakeOutlook::Contact({{"DLName", AutoValue("Team")}, {"FullName", AutoValue("Team")}});
    team.memberCount = AutoValue(std::int32_t{3});
    FakeOutlook::Item noMembers =
        FakeOutlook::Contact({{"DLName", AutoValue("Leer")}, {"Subject", AutoValue("Leer")}});
    // DLName marks an item as a list but has no column, so a list without other properties gives
    // an empty line. A member count of null does not stop the read either.
    FakeOutlook::Item oddCount = FakeOutlook::Contact({{"DLName", AutoValue("Alt")}});
    oddCount.memberCount = AutoValue::Null();
    outlook_.items = {FakeOutlook::Contact({{"FirstName", AutoValue("Anna")}}), team, noMembers, oddCount,
                      FakeOutlook::Contact({{"FirstName", AutoValue("Otto")}})};

    const OutlookRead read = Run();

    EXPECT_EQ(File(), Head(5) + Line({{40, "Anna"}}) + Line({{42, "Team"}}) + Line({{93, "Leer"}}) +
                          Line({}) + Line({{40, "Otto"}}) + "\r\n");
    EXPECT_EQ(read.records, 5);
    // The list is recognised and its member count read; a contact is not asked for members.
    const auto teamCalls = outlook_.CallsStartingWith("Item2.");
    ASSERT_GE(teamCalls.size(), 2u);
    EXPECT_EQ(teamCalls[0], "Item2.DLName");
    EXPECT_EQ(teamCalls[1], "Item2.Members");
    EXPECT_EQ(outlook_.CallsStartingWith("MemberItems2.").size(), 1u);
    EXPECT_TRUE(outlook_.CallsStartingWith("Item1.Members").empty());
    EXPECT_EQ(outlook_.liveReferences, 0);
}

TEST_F(OutlookReaderTest, CancelStopsBeforeTheNextItemAndWritesWhatWasRead) {
    for (const char* name : {"A", "B", "C", "D", "E"})
        outlook_.items.push_back(FakeOutlook::Contact({{"FirstName", AutoValue(name)}}));
    // The second event round comes after item B, so the reader stops before fetching item 3.
    cancelAfter_ = 2;

    const OutlookRead read = Run();

    EXPECT_TRUE(read.cancelled);
    EXPECT_EQ(read.records, 2);
    // The count announced is 2, the records read, and not the 5 items in the folder.
    EXPECT_EQ(File(), Head(2) + Line({{40, "A"}}) + Line({{40, "B"}}) + "\r\n");
    EXPECT_TRUE(outlook_.CallsStartingWith("Items.Item(3)").empty());
    EXPECT_EQ(outlook_.liveReferences, 0);
}

TEST_F(OutlookReaderTest, EachOfTheThreeCountsServesItsOwnPurpose) {
    // A folder that changes while it is read: the first count sets the progress maximum, the second is
    // the "#Lines: " value, the third the number of items read. Text and floating point are accepted.
    outlook_.items = {FakeOutlook::Contact({{"FirstName", AutoValue("A")}}), FakeOutlook::Contact({})};
    // Three counts that disagree with each other: 100 + 7 makes the maximum 107, the text "2" is
    // announced, and 1.0 ends the loop after item A although a second item exists.
    outlook_.counts = {AutoValue(std::int32_t{7}), AutoValue("2"), AutoValue::Double(1.0)};

    const OutlookRead read = Run();

    EXPECT_EQ(outlook_.CallsStartingWith("Progress max"),
              (std::vector<std::string>{"Progress max 100", "Progress max 107"}));
    EXPECT_EQ(File(), Head(2) + Line({{40, "A"}}) + "\r\n");
    EXPECT_EQ(read.lineCount, 2);
    EXPECT_EQ(read.records, 1);
}

TEST(OutlookNamePart, FolderNameCannotLeaveTheDataFolder) {
    const std::string sep(PathSep);
    struct Case {
        std::string folder, part;
    };
    // Each forbidden character gives one underscore. Dots stay, as without separators ".." is just
    // a piece of one file name. In the tab case, 11 counts the literal's closing zero, so two zero
    // bytes follow \x1f and four underscores stand after Neu. The umlaut literals are split
    // because the f after them would count as a hex digit.
    const Case cases[] = {
        {"Kontakte", sep + "Outlook-Kontakte.txt"},
        {"", sep + "Outlook-.txt"},
        {"Kunden/Partner", sep + "Outlook-Kunden_Partner.txt"},
        {"..\\..\\Windows", sep + "Outlook-.._.._Windows.txt"},
        {"C:Ordner", sep + "Outlook-C_Ordner.txt"},
        {"*?\"<>|", sep + "Outlook-______.txt"},
        {std::string("Tab\tNeu\x01\x1f\0", 11) + "x", sep + "Outlook-Tab_Neu____x.txt"},
        // Outlook's folder name comes in the code page ("\xE4" is "ä" in Windows-1252); the path is
        // UTF-8 on every platform.
        {"Gesch\xE4"
         "ft (alt). ",
         sep + "Outlook-Gesch\xC3\xA4"
               "ft (alt). .txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutlookNamePart(c.folder), c.part) << c.folder;
}

TEST_F(OutlookReaderTest, FolderNameWithSeparatorsAndControlCharactersStaysInTheDataFolder) {
    // Slash, backslash, colon and tab give four underscores, the last two side by side. Listing
    // the folder also shows that no second file or subfolder appeared.
    outlook_.folderName = AutoValue("Privat/Kunden\\Neu:\t2");
    Run();
    EXPECT_EQ(FilesInDataFolder(), std::vector<std::string>{"Outlook-Privat_Kunden_Neu__2.txt"});
}

TEST_F(OutlookReaderTest, WriteFailureIsReportedAsAValue) {
    // This folder does not exist. The reader is expected neither to create it nor to throw, but to
    // return the failure with the path it tried.
    const std::string missing = (folder_.Path() / "fehlt").string();
    settings_.WriteText("Data", missing);
    outlook_.items = {FakeOutlook::Contact({})};

    const OutlookRead read = Run();

    EXPECT_FALSE(read.written.Ok());
    // rfind from position 0 can match only at the very start, so this compares the beginning of
    // the text and leaves the code after IORESULT open.
    EXPECT_EQ(read.written.Text().rfind(
                  "ERROR! (" + missing + std::string(PathSep) + "Outlook-Kontakte.txt) IORESULT:", 0),
              0u)
        << read.written.Text();
    EXPECT_EQ(read.records, 1);
}

struct FailureCase {
    std::string name;
    std::function<void(FakeOutlook&)> setUp;
    std::string message; // a part of the error text
};

class OutlookFailureTest : public OutlookReaderTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(OutlookFailureTest, FailureReachesTheCallerAndNothingIsWritten) {
    outlook_.items = {FakeOutlook::Contact({{"FirstName", AutoValue("Anna")}})};
    GetParam().setUp(outlook_);
    try {
        Run();
        ADD_FAILURE() << "no failure";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
    // The file is written only after the items are read, so a failure on the way leaves none
    // behind, not even a partial one.
    EXPECT_TRUE(FilesInDataFolder().empty());
    EXPECT_EQ(outlook_.liveReferences, 0);
}

// A count of null must fail rather than pass as 0, which would give a file without records. The
// last case reports two items while the folder holds one, so fetching item 2 fails.
INSTANTIATE_TEST_SUITE_P(
    Failures, OutlookFailureTest,
    testing::Values(
        FailureCase{"Outlook missing",
                    [](FakeOutlook& o) { o.creationError = "Ungültige Klassenzeichenfolge"; },
                    "Ungültige Klassenzeichenfolge"},
        // The folder dialog closed without a choice: the first call on its result fails.
        FailureCase{"no folder picked", [](FakeOutlook& o) { o.pickedFolder = AutoValue(); },
                    "AddressBookName"},
        FailureCase{"folder name not readable", [](FakeOutlook& o) { o.folderName.reset(); },
                    "AddressBookName"},
        FailureCase{"count not a number", [](FakeOutlook& o) { o.counts = {AutoValue::Null()}; }, "Null"},
        FailureCase{"item cannot be fetched", [](FakeOutlook& o) { o.counts = {AutoValue(std::int32_t{2})}; },
                    "Array-Index"}),
    CaseName<FailureCase>);

TEST(OutlookHeaderLine, IsTheFixedLine) {
    // Checks the constant itself first, so that an accidental edit shows here and not as a fault
    // of the reader.
    ASSERT_EQ(HeaderLine.size(), 1583u);
    EXPECT_EQ(OutlookHeaderLine(), HeaderLine);
    // Columns 44 and 46 share their property; column 55's name lacks the last letter of its property.
    const std::vector<std::string> properties = Properties();
    // Ends the test on a mismatch, because the loop indexes OutlookColumns by the length of
    // `properties`.
    ASSERT_EQ(OutlookColumnCount, properties.size());
    for (std::size_t i = 0; i < properties.size(); ++i)
        EXPECT_EQ(OutlookColumns[i].property, properties[i]) << i + 1;
}

} // namespace
} // namespace duvelin
