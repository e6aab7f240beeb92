/*
 * Checks export files byte by byte, from the escaping of single values to the finished file and
 * its error texts. Most tests fill an ExportBody with field names and then records, and hand it
 * with its count to WriteExportFile, which puts the header lines in front and a closing line break
 * behind. Small buffer sizes push a body through its temporary in the data folder, whose bytes and
 * clean-up are compared with plainly built text. Failures come from real paths that cannot be
 * written, or from a destination that fails at a chosen byte.
 */
#include "export/ExportFile.h"

#include "PlainValueRules.h"
#include "ScratchFolder.h"
#include "common/DataFolder.h"
#include "common/Paths.h"
#include "readers/AddressBook.h"
#include "readers/DatabaseExport.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace duvelin {
namespace {

using namespace std::string_literals;

TEST(ValueRules, EscapeAndFlatten) {
    struct Case {
        std::string value, escaped, flattened;
    };
    // Escaping turns each TAB, LF and CR into two characters, while flattening puts one space for
    // each. CR LF therefore becomes two spaces, and a flattened value keeps its length.
    const Case cases[] = {
        {"a\tb", "a\\tb", "a b"},
        {"Zeile 1\r\nZeile 2", "Zeile 1\\r\\nZeile 2", "Zeile 1  Zeile 2"},
        {"\n\r", "\\n\\r", "  "},
        {"\t\t", "\\t\\t", "  "},
        {"C:\\Daten\\neu", "C:\\Daten\\neu", "C:\\Daten\\neu"}, // a backslash stays one backslash
        {"", "", ""},
        // Bytes next to the three are left alone: NUL, vertical tab, form feed, 0x0E, UTF-8 "ä".
        {"\0\x0b\x0c\x0e\xc3\xa4"s, "\0\x0b\x0c\x0e\xc3\xa4"s, "\0\x0b\x0c\x0e\xc3\xa4"s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeValue(c.value), c.escaped) << c.value;
        EXPECT_EQ(FlattenValue(c.value), c.flattened) << c.value;
        // Starting with text already in the string shows that the append keeps it.
        std::string appended = "x";
        AppendEscapedValue(appended, c.value);
        EXPECT_EQ(appended, "x" + c.escaped) << c.value;
    }
}

// Values are escaped eight bytes at a time; a byte to escape, or one next to the threshold of that
// word test, at every place of a word and in the tail must come out right.
TEST(ValueRules, EscapeAtEveryPlaceOfAWord) {
    // 0x0E lies just above CR, 0x0C just below it, and 0x8D is CR with the high bit set. Bytes
    // from 0x80 up are negative where char is signed, so a signed comparison would go wrong on
    // them.
    const char bytes[] = {'\t', '\n', '\r', '\0', '\x0b', '\x0c', '\x0e', '\x7f', '\x80', '\x8d', '\xff'};
    // Lengths 1 and 7 are tail only, 8 is one whole word, 9 is a word and one byte, and 23 is two
    // words and a tail of seven.
    for (std::size_t length : {1u, 7u, 8u, 9u, 23u}) {
        for (std::size_t at = 0; at < length; ++at) {
            for (char c : bytes) {
                std::string value(length, 'x');
                value[at] = c;
                // The second byte sits at the mirrored place: with length 8 and at 2 it goes to 5,
                // in the same word. With length 23 the two are mostly in different words.
                value[length - 1 - at] = c == '\t' ? '\r' : '\t'; // a second one elsewhere in the value
                EXPECT_EQ(EscapeValue(value), PlainEscaped(value))
                    << "length " << length << ", byte " << int(static_cast<unsigned char>(c)) << " at " << at;
            }
        }
    }
}

TEST(FieldNameDisplay, OneIndentedLinePerName) {
    EXPECT_EQ(FieldNameDisplay({"ID", "Name", "E-Mail"}),
              "FeldNamen: \r\n    ID\r\n    Name\r\n    E-Mail\r\n");
    // The heading stays even when there are no names.
    EXPECT_EQ(FieldNameDisplay({}), "FeldNamen: \r\n");
}

TEST(ExportPath, NamePartsJoinedAsTheyStand) {
    // The separator differs by platform, so the expected paths are put together from it.
    const std::string sep(PathSep);
    struct Case {
        std::string folder, namePart, path;
        bool folderNamed;
    };
    // The name part brings its own separator and nothing is collapsed, so a folder that already
    // ends in one yields two in a row.
    const Case cases[] = {
        {"/daten", StatementNamePart(0), "/daten" + sep + "Export-0.txt", true},
        {"/daten", StatementNamePart(10), "/daten" + sep + "Export-10.txt", true}, // the eleventh statement
        {"/daten" + sep, StatementNamePart(3), "/daten" + sep + sep + "Export-3.txt", true},
        {"/daten", AddressBookNamePart(), "/daten" + sep + "Incredimail.txt", true},
        {"", StatementNamePart(0), sep + "Export-0.txt", false}, // no folder: never the root folder
    };
    for (const auto& c : cases) {
        ExportPath path = JoinExportPath(c.folder, c.namePart);
        EXPECT_EQ(path.text, c.path);
        EXPECT_EQ(path.folderNamed, c.folderNamed) << c.path;
    }
}

// Body building and file layout, checked on the bytes of a real file.
struct LayoutCase {
    // Becomes the last part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    std::string name;
    // The first line of the file, without its line break, which the writer adds.
    std::string sourceLine;
    // Fills an empty body; it may stop halfway to show what a broken-off export leaves.
    std::function<void(ExportBody&)> build;
    std::string expected;
};

// Adds one complete record. Every value gets a TAB behind it, the last one too, and EndRecord adds
// the CR LF.
void Record(ExportBody& body, const std::vector<std::string>& values) {
    body.BeginRecord();
    for (const auto& value : values)
        body.AppendValue(value);
    body.EndRecord();
}

class ExportLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ExportLayout, FileBytes) {
    const auto& c = GetParam();
    ScratchFolder folder;
    ExportBody body;
    c.build(body);
    // The count is passed on its own because the "#Lines:" header stands in front of the body. It
    // must be taken after the body has been built.
    Status result = WriteExportFile(JoinExportPath(folder.Text(), StatementNamePart(0)), c.sourceLine,
                                    body.Count(), body);
    ASSERT_TRUE(result.Ok()) << result.Text();
    EXPECT_EQ(ScratchFolder::ReadFile(folder.Path() / "Export-0.txt"), c.expected);
}

// The layout is the source line, the count, the field names, the records and one closing CR LF.
// The field-name line ends in LF CR, not CR LF, and the expected bytes hold on to that order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportLayout,
    testing::Values(
        LayoutCase{"DatabaseWithoutRecords", "#SQL: select * from KUNDEN",
                   [](ExportBody& b) {
                       // The database style puts a TAB before the first name; the address book
                       // style begins with the name itself.
                       b.AddFieldNames(FieldNameStyle::Database, {"ID", "Name"});
                   },
                   "#SQL: select * from KUNDEN\r\n#Lines: 0\r\n#Fieldnames: \tID\tName\t\n\r\r\n"},
        LayoutCase{"AddressBookWithRecords", "#Data: Incredimail",
                   [](ExportBody& b) {
                       b.AddFieldNames(FieldNameStyle::AddressBook, {"Name", "Ort"});
                       Record(b, {"Anna", "Bonn"});
                       Record(b, {"Bernd", "Köln"});
                   },
                   "#Data: Incredimail\r\n#Lines: 2\r\n#Fieldnames: Name\tOrt\t\n\r"
                   "Anna\tBonn\t\r\nBernd\tKöln\t\r\n\r\n"},
        LayoutCase{
            "ControlBytesEscaped", "#SQL: x",
            [](ExportBody& b) {
                b.AddFieldNames(FieldNameStyle::Database, {"Notiz", "Pfad"});
                // TAB, CR and LF inside a value would look like column or record ends, so they
                // arrive as \t, \r and \n in two characters each. The backslash of the path is not
                // doubled.
                Record(b, {"a\tb\r\nc", "C:\\Daten"});
            },
            "#SQL: x\r\n#Lines: 1\r\n#Fieldnames: \tNotiz\tPfad\t\n\ra\\tb\\r\\nc\tC:\\Daten\t\r\n\r\n"},
        LayoutCase{"EmptyValuesLeaveNothingBetweenTabs", "#SQL: x",
                   [](ExportBody& b) {
                       b.AddFieldNames(FieldNameStyle::Database, {"A", "B", "C"});
                       // Each empty value still leaves its TAB, so "1" stays in the third column
                       // behind two TABs.
                       Record(b, {"", "", "1"});
                   },
                   "#SQL: x\r\n#Lines: 1\r\n#Fieldnames: \tA\tB\tC\t\n\r\t\t1\t\r\n\r\n"},
        LayoutCase{"FieldNameWithTabUnchanged", "#Data: Incredimail",
                   [](ExportBody& b) {
                       // Field names are not escaped as values are: the TAB inside this name
                       // reaches the file as it is.
                       b.AddFieldNames(FieldNameStyle::AddressBook, {"Vor\tname", "Ort"});
                   },
                   "#Data: Incredimail\r\n#Lines: 0\r\n#Fieldnames: Vor\tname\tOrt\t\n\r\r\n"},
        LayoutCase{"RecordBrokenOffKeepsItsValues", "#SQL: x",
                   [](ExportBody& b) {
                       b.AddFieldNames(FieldNameStyle::Database, {"A", "B"});
                       Record(b, {"1", "2"});
                       // BeginRecord already counts the record, which gives "#Lines: 2" although
                       // EndRecord is never called. The broken-off record has no CR LF of its own;
                       // the closing one of the file ends its line.
                       b.BeginRecord();
                       b.AppendValue("3");
                   },
                   "#SQL: x\r\n#Lines: 2\r\n#Fieldnames: \tA\tB\t\n\r1\t2\t\r\n3\t\r\n"},
        LayoutCase{"StoppedBeforeFieldNames", "#SQL: ", [](ExportBody&) {}, "#SQL: \r\n#Lines: 0\r\n\r\n"}),
    [](const auto& info) { return info.param.name; });

// Splits the way the upload reads a file: LF, CR and CR LF each end a line.
std::vector<std::string> ReadLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
        // CR LF is one line end, so its LF is skipped. LF CR is two, as the CR is met on its own
        // in the next round.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
    // Text behind the last line break is a line too, but a break at the very end adds no empty
    // one.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

TEST(ExportFile, ReadBackLineByLine) {
    ScratchFolder folder;
    auto path = JoinExportPath(folder.Text(), StatementNamePart(1));

    ExportBody withRecords;
    withRecords.AddFieldNames(FieldNameStyle::Database, {"A"});
    Record(withRecords, {"1"});
    Record(withRecords, {"2"});
    ASSERT_TRUE(WriteExportFile(path, "#SQL: s", withRecords.Count(), withRecords).Ok());
    // The LF CR behind the field names reads as a line end and an empty line, hence the "" before
    // the first record. The last "" is the closing CR LF.
    EXPECT_EQ(ReadLines(ScratchFolder::ReadFile(path.text)),
              (std::vector<std::string>{"#SQL: s", "#Lines: 2", "#Fieldnames: \tA\t", "", "1\t", "2\t", ""}));

    ExportBody withoutRecords;
    withoutRecords.AddFieldNames(FieldNameStyle::Database, {"A"});
    ASSERT_TRUE(WriteExportFile(path, "#SQL: s", withoutRecords.Count(), withoutRecords).Ok());
    // Written to the same path, so the two records of the first write must be gone. Here the LF CR
    // is followed directly by the closing CR LF, which makes two empty lines.
    EXPECT_EQ(ReadLines(ScratchFolder::ReadFile(path.text)),
              (std::vector<std::string>{"#SQL: s", "#Lines: 0", "#Fieldnames: \tA\t", "", ""}));
}

TEST(ExportFile, ReplacesAnExistingFile) {
    ScratchFolder folder;
    auto path = JoinExportPath(folder.Text(), AddressBookNamePart());
    // The old file is far longer than the new one, so bytes left over from it would show behind
    // the new text.
    ScratchFolder::WriteFile(path.text, std::string(1000, 'x'));
    ASSERT_TRUE(WriteExportFile(path, "#Data: Incredimail", 0, "").Ok());
    EXPECT_EQ(ScratchFolder::ReadFile(path.text), "#Data: Incredimail\r\n#Lines: 0\r\n\r\n");
}

// The body as one text: the field-name line and each record, built the plain way.
std::string PlainBody(const std::vector<std::string>& names,
                      const std::vector<std::vector<std::string>>& records) {
    // Builds the database style only. Names go in unchanged and values escaped, without any
    // buffer, so it can serve as the yardstick for the buffered body.
    std::string body = "#Fieldnames: \t";
    for (const auto& name : names)
        body += name + "\t";
    body += "\n\r";
    for (const auto& record : records) {
        for (const auto& value : record)
            body += EscapeValue(value) + "\t";
        body += "\r\n";
    }
    return body;
}

// Small buffers put buffer edges everywhere: inside names, values, escapes' places, TABs and line
// breaks. Whatever the buffer size, the body's bytes are those of the plain text, whether they went
// through the temporary in the data folder or not, and nothing but the export file is left there.
TEST(ExportBody, BufferEdgesDoNotShow) {
    const std::vector<std::string> names = {"Kundennummer", "Notiz", "Leer"};
    const std::vector<std::vector<std::string>> records = {
        {"1", "kurz", ""},
        {"22", std::string(100, 'a'), ""},                         // longer than a buffer
        {"333", std::string(40, '\t'), "\r\n"},                    // every byte escaped
        {"4444", "a\tb\rc\nd" + std::string(37, 'z') + "\t", "x"}, // escapes near the edges
        {"", "", ""},
    };
    const std::string expected = PlainBody(names, records);
    // The body is 313 bytes long: it fits whole into 1000 and outgrows every other size. Its
    // heading takes 14 bytes, so an edge at 16 falls inside the first name.
    for (std::size_t buffer : {16u, 17u, 31u, 64u, 1000u}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        ScratchFolder folder;
        const ExportPath path = JoinExportPath(folder.Text(), StatementNamePart(0));
        ExportBody body(path, buffer);
        body.AddFieldNames(FieldNameStyle::Database, names);
        for (const auto& record : records)
            Record(body, record);
        // Reading the body as text must not use it up, since the same body is written to the file
        // afterwards.
        EXPECT_EQ(body.ToString(), expected);
        EXPECT_EQ(body.Size(), expected.size());
        EXPECT_EQ(body.Count(), static_cast<std::int32_t>(records.size()));

        ASSERT_TRUE(WriteExportFile(path, "#SQL: s", body.Count(), body).Ok());
        EXPECT_EQ(ScratchFolder::ReadFile(path.text), "#SQL: s\r\n#Lines: 5\r\n" + expected + "\r\n");
        // The directory iterator also returns names that begin with a dot, so a temporary left
        // behind would turn up here. The body is still alive at this point, so the clean-up cannot
        // be left to its destructor.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"Export-0.txt"});
    }
}

// While a body is on its way to disk, the data folder lists nothing that the upload would send.
TEST(ExportBody, TemporaryIsNotListed) {
    ScratchFolder folder;
    const ExportPath path = JoinExportPath(folder.Text(), AddressBookNamePart());
    ExportBody body(path, 64);
    body.AddFieldNames(FieldNameStyle::AddressBook, {"Name"});
    // Each record takes 23 bytes, so the 2300 bytes are far beyond the buffer of 64 and the body
    // is partly on disk when the folder is listed.
    for (int i = 0; i < 100; ++i)
        Record(body, {"Anna Berger aus Bonn"});
    EXPECT_TRUE(ListEntries(folder.Text() + std::string(PathSep)).empty());
    ASSERT_TRUE(WriteExportFile(path, "#Data: Incredimail", body.Count(), body).Ok());
    const auto listed = ListEntries(folder.Text() + std::string(PathSep));
    // Stops the test before listed[0] would read from an empty list.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "Incredimail.txt");
}

TEST(ExportBody, MovedBodyKeepsItsBytes) {
    ScratchFolder folder;
    const ExportPath path = JoinExportPath(folder.Text(), StatementNamePart(0));
    // With 16 bytes of buffer, part of the body has already left memory when it is moved. The move
    // must hand over that part along with the buffered rest and the count.
    ExportBody body(path, 16);
    body.AddFieldNames(FieldNameStyle::AddressBook, {"Name"});
    Record(body, {"Anna Äbel aus Bonn"});
    const std::string expected = "#Fieldnames: Name\t\n\rAnna Äbel aus Bonn\t\r\n";

    ExportBody moved(std::move(body));
    EXPECT_EQ(moved.ToString(), expected);
    EXPECT_EQ(moved.Count(), 1);
    EXPECT_TRUE(body.Empty()); // NOLINT(bugprone-use-after-move): a moved-from body is empty and usable
    EXPECT_EQ(body.Count(), 0);
    // The moved-from body starts afresh: the new record stands alone, without the old field names.
    Record(body, {"neu"});
    EXPECT_EQ(body.ToString(), "neu\t\r\n");

    ExportBody assigned;
    // Gives the target content of its own, which the assignment must discard and not mix with the
    // new bytes.
    Record(assigned, {"alt"});
    assigned = std::move(moved);
    EXPECT_EQ(assigned.ToString(), expected);
    ASSERT_TRUE(WriteExportFile(path, "#SQL: s", assigned.Count(), assigned).Ok());
    EXPECT_EQ(ScratchFolder::ReadFile(path.text), "#SQL: s\r\n#Lines: 1\r\n" + expected + "\r\n");
    EXPECT_TRUE(ExportBody().Empty());
}

// A body that could not go to its temporary is reported like a failure of the export file: its path
// and the code, and no file of that name is left, not even an older one that looks whole.
TEST(ExportBody, TemporaryFailureIsTheExportFilesFailure) {
    ScratchFolder folder;
    const std::string sep(PathSep);
    // The folder is never created, so neither the temporary nor the export file can be opened in
    // it.
    const ExportPath missing = JoinExportPath(folder.Text() + sep + "fehlt", StatementNamePart(0));
    ExportBody body(missing, 32);
    body.AddFieldNames(FieldNameStyle::Database, {"A"});
    // Every record has at least 9 bytes, so twenty of them outgrow the buffer of 32 and force the
    // attempt to go to disk. Adding goes on after that failure, and the count still reaches 20.
    for (int i = 0; i < 20; ++i)
        Record(body, {"Wert " + std::to_string(i)});
    EXPECT_EQ(body.TemporaryStatus().Code(), ENOENT);
    EXPECT_EQ(body.Count(), 20);
    Status result = WriteExportFile(missing, "#SQL: s", body.Count(), body);
    EXPECT_FALSE(result.Ok());
    // The message names the export file, not the temporary, and carries the code the body has
    // kept.
    EXPECT_EQ(result.Text(), "ERROR! (" + missing.text + ") IORESULT:" + std::to_string(ENOENT));
}

// What a run that was stopped may leave: only names of the temporaries' pattern are deleted.
TEST(ExportBody, LeftoverTemporariesAreRemoved) {
    ScratchFolder folder;
    // The pattern is ".dv", exactly eight lower-case hex digits and ".tmp".
    const std::vector<std::string> leftovers = {".dv0123abcd.tmp", ".dvffffffff.tmp"};
    // Each of the first six names breaks the pattern in one point: seven digits, nine digits,
    // capitals, no leading dot, a further ending, and a "g" that is no hex digit.
    const std::vector<std::string> kept = {".dv0123abc.tmp", ".dv0123abcdd.tmp",    ".dv89ABCDEF.tmp",
                                           "dv0123abcd.tmp", ".dv0123abcd.tmp.txt", ".dv0123abcg.tmp",
                                           "Export-0.txt",   ".versteckt"};
    for (const auto& name : leftovers)
        ScratchFolder::WriteFile(folder.Path() / name, "#SQL: s\r\n");
    for (const auto& name : kept)
        ScratchFolder::WriteFile(folder.Path() / name, "bleibt");
    // The name fits the pattern, but this is a folder and must stay.
    std::filesystem::create_directory(folder.Path() / ".dv00000000.tmp");

    RemoveLeftoverBodyTemporaries(folder.Text() + std::string(PathSep));

    for (const auto& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(folder.Path() / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder.Path() / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / ".dv00000000.tmp"));
}

// A destination that takes `capacity` bytes, then fails every write with ENOSPC; it can also fail
// Create or Close. It records what it was asked to do.
class FailingDestination : public ExportDestination {
public:
    // The largest value stands for no limit, so a destination fails only where a test asks for it.
    std::size_t capacity = SIZE_MAX;
    // Code 0 means success, here and for closeCode.
    int createCode = 0;
    int closeCode = 0;
    std::string written;
    int creates = 0, closes = 0;

    Status Create(const std::string&) override {
        // Counted before the outcome, so failed calls count as well.
        ++creates;
        return Outcome(createCode);
    }
    Status Write(std::string_view bytes) override {
        // The min keeps the unsigned subtraction from wrapping should more be written than
        // capacity allows; the room is then 0.
        std::size_t room = capacity - std::min(capacity, written.size());
        // Keeps the part that still fits, as a full disk may. What was written is thus a prefix of
        // the wanted file that ends at capacity.
        written.append(bytes.substr(0, room));
        // An exact fit succeeds; one byte more fails.
        return Outcome(bytes.size() <= room ? 0 : ENOSPC);
    }
    Status Close() override {
        ++closes;
        return Outcome(closeCode);
    }

private:
    static Status Outcome(int code) { return code == 0 ? Status() : Status::Failed(code); }
};

TEST(ExportFile, DestinationFailures) {
    // The given body already ends in a line break; the last CR LF is the one the writer adds.
    const std::string full = "#SQL: s\r\n#Lines: 1\r\nBODY\r\n\r\n";
    struct Case {
        const char* what;
        std::size_t capacity;
        int createCode, closeCode, expectedCode;
    };
    // Five bytes from the end the write stops behind "BOD"; one byte from the end only the final
    // LF is missing. When write and close both fail, ENOSPC is expected, not the EIO of the close.
    const Case cases[] = {
        {"create fails", SIZE_MAX, EACCES, 0, EACCES},
        {"no room at all", 0, 0, 0, ENOSPC},
        {"inside the header", 5, 0, 0, ENOSPC},
        {"inside the body", full.size() - 5, 0, 0, ENOSPC},
        {"before the last line break", full.size() - 1, 0, 0, ENOSPC},
        {"close fails", SIZE_MAX, 0, EIO, EIO},
        {"write and close fail: the first failure counts", 3, 0, EIO, ENOSPC},
        {"exactly enough room", full.size(), 0, 0, 0},
    };
    for (const auto& c : cases) {
        FailingDestination destination;
        destination.capacity = c.capacity;
        destination.createCode = c.createCode;
        destination.closeCode = c.closeCode;
        // This path is never opened. It only supplies the name for the error text, as all bytes go
        // to the destination.
        ExportPath path{"/daten/Export-0.txt", true};
        Status result = WriteExportFile(destination, path, "#SQL: s", 1, "BODY\r\n");
        EXPECT_EQ(result.Ok(), c.expectedCode == 0) << c.what;
        EXPECT_EQ(result.Code(), c.expectedCode) << c.what;
        if (c.expectedCode != 0) {
            EXPECT_EQ(result.Text(),
                      "ERROR! (/daten/Export-0.txt) IORESULT:" + std::to_string(c.expectedCode))
                << c.what;
        } else {
            EXPECT_EQ(destination.written, full);
        }
        // This includes the case where Create itself failed: one Close is expected there too.
        EXPECT_EQ(destination.closes, 1) << c.what << ": the file is closed on every path";
    }
}

// A body that went through its temporary is copied behind the header lines; a failure anywhere in
// the copy or in the rest of the body ends the write there.
TEST(ExportFile, DestinationFailuresInABodyOnDisk) {
    ScratchFolder folder;
    const ExportPath target = JoinExportPath(folder.Text(), StatementNamePart(0));
    // Builds a new body for each round, so that no write depends on what an earlier one left. The
    // value of 40 bytes is longer than the buffer of 16 and sends the body to its temporary.
    auto makeBody = [&] {
        ExportBody body(target, 16);
        body.AddFieldNames(FieldNameStyle::Database, {"A"});
        Record(body, {std::string(40, 'v')});
        return body;
    };
    const std::string head = "#SQL: s\r\n#Lines: 1\r\n";
    const std::string full = head + "#Fieldnames: \tA\t\n\r" + std::string(40, 'v') + "\t\r\n\r\n";
    // The field-name line takes 18 bytes. The capacities end inside its heading, just before its
    // LF CR, 22 bytes into the value, and before the very last LF.
    for (std::size_t capacity : {head.size() + 3, head.size() + 16, head.size() + 40, full.size() - 1}) {
        ExportBody body = makeBody();
        FailingDestination destination;
        destination.capacity = capacity;
        Status result = WriteExportFile(destination, ExportPath{"/daten/Export-0.txt", true}, "#SQL: s",
                                        body.Count(), body);
        EXPECT_EQ(result.Code(), ENOSPC) << capacity;
        // The bytes must be exactly the beginning of the whole file: nothing skipped, repeated or
        // written after the failure.
        EXPECT_EQ(destination.written, full.substr(0, capacity)) << capacity;
        EXPECT_EQ(destination.closes, 1) << capacity;
    }
    ExportBody body = makeBody();
    FailingDestination destination;
    // The same body with just enough room succeeds, so the failures above come from the capacity
    // alone.
    destination.capacity = full.size();
    EXPECT_TRUE(
        WriteExportFile(destination, ExportPath{"/daten/Export-0.txt", true}, "#SQL: s", body.Count(), body)
            .Ok());
    EXPECT_EQ(destination.written, full);
}

TEST(ExportFile, EmptyDataFolderWritesNothing) {
    // This destination would accept everything, so the error can only come from the unnamed
    // folder.
    FailingDestination destination;
    ExportPath path = JoinExportPath("", StatementNamePart(0));
    Status result = WriteExportFile(destination, path, "#SQL: s", 0, "");
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.Text(),
              "ERROR! (" + std::string(PathSep) + "Export-0.txt) IORESULT:" + std::to_string(ENOENT));
    // The refusal comes before Create, so a file in the root folder is not even attempted.
    EXPECT_EQ(destination.creates, 0);
}

TEST(ExportFile, PathLengthLimit) {
    ScratchFolder folder;
    const std::string prefix = folder.Text() + std::string(PathSep);
    // The limit itself is still allowed; one character more is refused.
    for (std::size_t length : {MaxExportPathLength, MaxExportPathLength + 1}) {
        // Guards the unsigned subtraction below, which would wrap if the scratch folder's path
        // were already too long.
        ASSERT_LT(prefix.size() + 5, length);
        // The 4 is the length of ".txt", which together with the prefix and the name gives exactly
        // the wanted length.
        std::string name(length - prefix.size() - 4, 'n');
        ExportPath path = JoinExportPath(folder.Text(), std::string(PathSep) + name + ".txt");
        ASSERT_EQ(path.text.size(), length);
        Status result = WriteExportFile(path, "#SQL: s", 0, "");
        bool fits = length <= MaxExportPathLength;
        EXPECT_EQ(result.Ok(), fits) << length;
        EXPECT_EQ(std::filesystem::exists(path.text), fits) << length;
        if (!fits) {
            EXPECT_EQ(result.Text(), "ERROR! (" + path.text + ") IORESULT:" + std::to_string(ENAMETOOLONG));
        }
    }
}

TEST(ExportFile, UnwritablePathReportsTheSystemCode) {
    ScratchFolder folder;
    // The writer does not create missing folders, so the system's ENOENT has to come through in
    // the message.
    const std::string missing =
        folder.Text() + std::string(PathSep) + "fehlt" + std::string(PathSep) + "Export-0.txt";
    Status result = WriteExportFile(ExportPath{missing, true}, "#SQL: s", 0, "");
    EXPECT_FALSE(result.Ok());
    EXPECT_EQ(result.Text(), "ERROR! (" + missing + ") IORESULT:" + std::to_string(ENOENT));

    // A path that names a folder cannot be created as a file; the code is whatever the system says.
    result = WriteExportFile(ExportPath{folder.Text(), true}, "#SQL: s", 0, "");
    EXPECT_FALSE(result.Ok());
    // Systems answer with different codes here, so only a code other than 0 is required, and the
    // text must show that same code.
    EXPECT_NE(result.Code(), 0);
    EXPECT_EQ(result.Text(), "ERROR! (" + folder.Text() + ") IORESULT:" + std::to_string(result.Code()));
}

} // namespace
} // namespace duvelin
