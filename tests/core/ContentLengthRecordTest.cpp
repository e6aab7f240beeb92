// The encoded length that the export writer remembers for the upload: used for the file exactly as it
// was written, never for one changed since.

#include "ScratchFolder.h"
#include "export/ExportFile.h"
#include "readers/DatabaseExport.h"
#include "upload/PortalRequest.h"
#include "upload/RequestBody.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace duvelin {
namespace {

const std::string Login = "max@example.com";
const std::string Password = "geheim";

// Reads a body to its end; false when a read fails.
bool ReadAll(BodySource& body, std::string& out) {
    std::vector<char> buffer(4096);
    out.clear();
    for (;;) {
        const Result<std::size_t> count = body.Read(buffer.data(), buffer.size());
        if (!count.Ok())
            return false;
        if (count.Value() == 0)
            return true;
        out.append(buffer.data(), count.Value());
    }
}

void Record(ExportBody& body, const std::vector<std::string>& values) {
    body.BeginRecord();
    for (const std::string& value : values)
        body.AppendValue(value);
    body.EndRecord();
}

void TwoCustomers(ExportBody& body) {
    body.AddFieldNames(FieldNameStyle::Database, {"Nr", "Name"});
    Record(body, {"1", "Anna Maier"});
    Record(body, {"2", "Bad\tHonnef"});
}

// The file TwoCustomers gives under the source line "#SQL: SELECT Nr, Name FROM t", and its content as
// the upload encodes it.
const std::string TwoCustomersFile =
    "#SQL: SELECT Nr, Name FROM t\r\n#Lines: 2\r\n"
    "#Fieldnames: \tNr\tName\t\n\r1\tAnna Maier\t\r\n2\tBad\\tHonnef\t\r\n\r\n";
const std::string TwoCustomersContent =
    "%23SQL%3A%20SELECT%20Nr%2C%20Name%20FROM%20t%0A%0D%23Lines%3A%202%0A%0D"
    "%23Fieldnames%3A%20%09Nr%09Name%09%0A%0D%0A%0D"
    "1%09Anna%20Maier%09%0A%0D2%09Bad%5CtHonnef%09%0A%0D%0A%0D";

struct WrittenCase {
    const char* name;
    std::function<Status(const ExportPath&)> write;
    std::string content; // encoded
};

void PrintTo(const WrittenCase& c, std::ostream* out) {
    *out << c.name;
}

// Bodies kept in memory, bodies that went through their temporary in many small pieces, bodies given as
// text, and a Ctrl-Z in the source line or in a value, which is sent as data with everything after it.
const std::vector<WrittenCase>& WrittenCases() {
    static const std::vector<WrittenCase> cases = {
        {"BodyInMemory",
         [](const ExportPath& path) {
             ExportBody body(path);
             TwoCustomers(body);
             return WriteExportFile(path, "#SQL: SELECT Nr, Name FROM t", body.Count(), body);
         },
         TwoCustomersContent},
        {"BodyThroughItsTemporary",
         [](const ExportPath& path) {
             ExportBody body(path, 16);
             TwoCustomers(body);
             return WriteExportFile(path, "#SQL: SELECT Nr, Name FROM t", body.Count(), body);
         },
         TwoCustomersContent},
        {"BodyAsText",
         [](const ExportPath& path) {
             return WriteExportFile(path, "#SQL: SELECT 1", 1, "#Fieldnames: \t1\t\n\r1\t\r\n");
         },
         "%23SQL%3A%20SELECT%201%0A%0D%23Lines%3A%201%0A%0D%23Fieldnames%3A%20%091%09%0A%0D%0A%0D1%09%0A%0D%"
         "0A%0D"},
        {"NoFieldNames",
         [](const ExportPath& path) {
             ExportBody body(path, 16);
             return WriteExportFile(path, "#SQL: ", body.Count(), body);
         },
         "%23SQL%3A%20%0A%0D%23Lines%3A%200%0A%0D%0A%0D"},
        {"CtrlZInTheSourceLine",
         [](const ExportPath& path) {
             ExportBody body(path, 16);
             TwoCustomers(body);
             return WriteExportFile(path, "#SQL: SELECT 'a\x1A'", body.Count(), body);
         },
         "%23SQL%3A%20SELECT%20%27a%1A%27%0A%0D%23Lines%3A%202%0A%0D%23Fieldnames%3A%20%09Nr%09Name%09%0A%0D%"
         "0A%0D"
         "1%09Anna%20Maier%09%0A%0D2%09Bad%5CtHonnef%09%0A%0D%0A%0D"},
        {"CtrlZInAValue",
         [](const ExportPath& path) {
             ExportBody body(path, 16);
             body.AddFieldNames(FieldNameStyle::Database, {"Nr", "Name"});
             Record(body, {"1", "Anna\x1AMaier"});
             Record(body, {"2", "Bad Honnef"});
             return WriteExportFile(path, "#SQL: x", body.Count(), body);
         },
         "%23SQL%3A%20x%0A%0D%23Lines%3A%202%0A%0D%23Fieldnames%3A%20%09Nr%09Name%09%0A%0D%0A%0D"
         "1%09Anna%1AMaier%09%0A%0D2%09Bad%20Honnef%09%0A%0D%0A%0D"},
    };
    return cases;
}

class WrittenExportFile : public testing::TestWithParam<WrittenCase> {};

// The upload of a file just written announces the writer's figure without reading the file first, and
// the file then gives exactly those bytes.
TEST_P(WrittenExportFile, UploadTakesTheLengthWithoutReadingTheFile) {
    const WrittenCase& c = GetParam();
    ScratchFolder folder;
    const ExportPath path = JoinExportPath(folder.Text(), StatementNamePart(0));
    ASSERT_TRUE(c.write(path).Ok());
    const std::string expected = UploadBodyPrefix(Login, Password, path.text) + c.content;

    UploadBody body(Login, Password, path.text);
    ASSERT_TRUE(body.FileStatus().Ok());
    EXPECT_EQ(body.FileBytesRead(), 0u);
    EXPECT_EQ(body.Length(), expected.size());
    std::string sent;
    ASSERT_TRUE(ReadAll(body, sent)) << body.FileStatus().Text();
    EXPECT_EQ(sent, expected);
}

INSTANTIATE_TEST_SUITE_P(Writers, WrittenExportFile, testing::ValuesIn(WrittenCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Returns once a change made from now on gives a file a status change time other than `path` has now,
// also where the file system's clock moves in ticks of several milliseconds.
void WaitForTheFileClockToMove(const std::string& path) {
    auto changeTime = [](const std::string& file) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> open(std::fopen(file.c_str(), "rb"), &std::fclose);
        const Result<FileIdentity> identity = IdentityOfOpenFile(open.get());
        EXPECT_TRUE(identity.Ok()) << file;
        return identity.Value().changed;
    };
    const std::int64_t written = changeTime(path);
    const std::string probe = path + ".probe";
    do
        ScratchFolder::WriteFile(probe, "x");
    while (changeTime(probe) == written);
    std::filesystem::remove(probe);
}

// Same bytes in place: the file keeps its size, and "Anna Maier" becomes "AnnaXMaier", whose encoding is
// two bytes shorter.
void OverwriteInPlace(const std::string& path) {
    std::string changed = TwoCustomersFile;
    changed.replace(changed.find("Anna Maier"), 10, "AnnaXMaier");
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write(changed.data(), static_cast<std::streamsize>(changed.size()));
}

struct ChangeCase {
    const char* name;
    std::function<void(const std::string& path)> change;
    std::string content; // encoded, after the change
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string ChangedContent = "%23SQL%3A%20SELECT%20Nr%2C%20Name%20FROM%20t%0A%0D%23Lines%3A%202%0A%0D"
                                   "%23Fieldnames%3A%20%09Nr%09Name%09%0A%0D%0A%0D"
                                   "1%09AnnaXMaier%09%0A%0D2%09Bad%5CtHonnef%09%0A%0D%0A%0D";

const std::vector<ChangeCase>& ChangeCases() {
    static const std::vector<ChangeCase> cases = {
        {"SameSizeLaterTime",
         [](const std::string& path) {
             const auto written = std::filesystem::last_write_time(path);
             OverwriteInPlace(path);
             std::filesystem::last_write_time(path, written + std::chrono::seconds(2));
         },
         ChangedContent},
        // Only the status change time tells this one: size and modification time are as written.
        {"SameSizeSameTime",
         [](const std::string& path) {
             const auto written = std::filesystem::last_write_time(path);
             OverwriteInPlace(path);
             std::filesystem::last_write_time(path, written);
         },
         ChangedContent},
        {"ReplacedByAnotherFile",
         [](const std::string& path) {
             const auto written = std::filesystem::last_write_time(path);
             std::string other = TwoCustomersFile;
             other.replace(other.find("Anna Maier"), 10, "AnnaXMaier");
             ScratchFolder::WriteFile(path + ".neu", other);
             std::filesystem::last_write_time(path + ".neu", written);
             std::filesystem::rename(path + ".neu", path);
         },
         ChangedContent},
        {"AppendedTo",
         [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "3\t\r\n"; },
         TwoCustomersContent + "3%09%0A%0D"},
    };
    return cases;
}

class ChangedExportFile : public testing::TestWithParam<ChangeCase> {};

// A file changed after it was written is measured again, so the request carries its present content
// under the right Content-Length.
TEST_P(ChangedExportFile, IsMeasuredAgain) {
    const ChangeCase& c = GetParam();
    ScratchFolder folder;
    const ExportPath path = JoinExportPath(folder.Text(), StatementNamePart(0));
    ExportBody body(path, 16);
    TwoCustomers(body);
    ASSERT_TRUE(WriteExportFile(path, "#SQL: SELECT Nr, Name FROM t", body.Count(), body).Ok());
    ASSERT_EQ(ScratchFolder::ReadFile(path.text), TwoCustomersFile);
    WaitForTheFileClockToMove(path.text);
    c.change(path.text);
    const std::string expected = UploadBodyPrefix(Login, Password, path.text) + c.content;

    UploadBody upload(Login, Password, path.text);
    ASSERT_TRUE(upload.FileStatus().Ok());
    EXPECT_EQ(upload.Length(), expected.size());
    std::string sent;
    EXPECT_TRUE(ReadAll(upload, sent)) << upload.FileStatus().Text();
    EXPECT_EQ(sent, expected);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedExportFile, testing::ValuesIn(ChangeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace duvelin
