#include "export/WrittenExports.h"

#include "ScratchFolder.h"
#include "common/Paths.h"
#include "export/ExportFile.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace duvelin {
namespace {

// The upload lists the data folder (the setting's text and the name it finds) while the readers join
// the setting and a name part that begins with a separator: both spellings name the same file.
TEST(WrittenExports, KnowsTheFilesThisRunWroteWholeUnderEitherSpelling) {
    ForgetWrittenExports();
    const std::string sep(PathSep);
    const std::string folder = sep + "daten" + sep;
    NoteExportWritten(folder + sep + "Export-0.txt");
    NoteExportWritten(folder + sep + "Export-1.txt");
    NoteExportFailed(folder + "Export-1.txt"); // its replacement failed later in the run

    struct Case {
        std::string listed;
        bool sent;
    };
    const Case cases[] = {
        {folder + "Export-0.txt", true},
        {folder + sep + "Export-0.txt", true},
        {folder + "Export-1.txt", false},
        {folder + "Export-2.txt", false},
        {sep + "anderswo" + sep + "Export-0.txt", false},
#ifdef _WIN32
        {"\\DATEN\\export-0.TXT", true}, // Windows names ignore case
        {"/daten/Export-0.txt", true},
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWrittenExport(c.listed), c.sent) << c.listed;

    ForgetWrittenExports();
    EXPECT_FALSE(IsWrittenExport(folder + "Export-0.txt"));
}

// An export file of this run that cannot be replaced any more is no longer this run's: its old bytes
// stay, and the upload must not send them.
TEST(WrittenExports, AFileThatCannotBeReplacedIsNoLongerThisRuns) {
    ScratchFolder folder;
    const ExportPath path =
        JoinExportPath(folder.Text() + std::string(PathSep), std::string(PathSep) + "Export-0.txt");
    ASSERT_TRUE(WriteExportFile(path, "#SQL: alt", 0, "").Ok());
    ASSERT_TRUE(IsWrittenExport(path.text));
    const std::string before = ScratchFolder::ReadFile(path.text);

#ifdef _WIN32
    // Another program holds it open and shares neither writing nor deleting.
    HANDLE other = CreateFileA(path.text.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteExportFile(path, "#SQL: neu", 1, "x\r\n").Ok());
    CloseHandle(other);
#else
    // What a read-only file is to another user: the destination cannot create it anew.
    class ReadOnly : public ExportDestination {
    public:
        Status Create(const std::string&) override { return Status::Failed(13); }
        Status Write(std::string_view) override { return Status::Failed(9); }
        Status Close() override { return {}; }
    } readOnly;
    EXPECT_FALSE(WriteExportFile(readOnly, path, "#SQL: neu", 1, "x\r\n").Ok());
#endif

    EXPECT_FALSE(IsWrittenExport(path.text));
    EXPECT_EQ(ScratchFolder::ReadFile(path.text), before);
}

} // namespace
} // namespace duvelin
