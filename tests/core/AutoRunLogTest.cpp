/*
 * Checks the log of automatic runs: the form of an entry, the limit on how many are kept, the
 * failure result, and where the log lies. The tests append through AppendAutoRunLog and read the
 * file back as raw bytes. One of them starts eight child processes that run the disabled test
 * here, and a gate releases them together so that their appends collide. The tests of the log's
 * path change environment variables of the whole process and put them back.
 */
#include "common/AutoRunLog.h"

#include "ChildProcess.h"
#include "ScratchFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>

namespace duvelin {
namespace {

// Splits at \n only, so a stray \r would stay visible in a line; the final line end adds no empty
// line.
std::vector<std::string> Lines(const std::string& path) {
    std::istringstream in(ScratchFolder::ReadFile(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(AutoRunLog, EntryIsOneLineWithDateAndTime) {
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so 2 is March.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 7;
    // A \r\n pair becomes one space, as does a lone \n or \r, so a message of several lines still
    // fills one line of the log.
    EXPECT_EQ(AutoRunLogEntry("Bitte installieren Sie das Programm neu.\r\nDie Datei a\nb\rc fehlt", when),
              "2026-03-04 05:06:07 Bitte installieren Sie das Programm neu. Die Datei a b c fehlt");
}

TEST(AutoRunLog, KeepsTheNewestEntriesLast) {
    ScratchFolder folder;
    const std::string path = (folder.Path() / "state" / "duvelin" / "automatik.log").string();
    // With a limit of 3, the fourth and fifth append each have to drop the oldest entry. The
    // folders "state" and "duvelin" do not exist before the first append.
    for (const char* text : {"eins", "zwei", "drei", "vier", "fünf"})
        ASSERT_TRUE(AppendAutoRunLog(path, text, 1'700'000'000, 3)) << text;

    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    const char* expected[] = {"drei", "vier", "fünf"};
    for (std::size_t i = 0; i < 3; ++i) {
        // The stamp "YYYY-MM-DD HH:MM:SS" has 19 characters and a space follows, so the text
        // starts at index 20. Of the stamp, only the punctuation at 4 and 13 is checked.
        ASSERT_GT(lines[i].size(), 20u) << lines[i];
        EXPECT_EQ(lines[i].substr(20), expected[i]);
        EXPECT_EQ(lines[i][4], '-');
        EXPECT_EQ(lines[i][13], ':');
    }
    // No file with the ending ".neu" may be left beside the log.
    EXPECT_FALSE(std::filesystem::exists(path + ".neu"));
}

TEST(AutoRunLog, UnwritableLogIsReportedNotThrown) {
    ScratchFolder folder;
    ScratchFolder::WriteFile(folder.Path() / "datei", "x"); // a file where the folder should be
    EXPECT_FALSE(AppendAutoRunLog((folder.Path() / "datei" / "automatik.log").string(), "Text", 0));
    // An empty path, which AutoRunLogPath gives when there is no home folder, has to fail in the
    // same way.
    EXPECT_FALSE(AppendAutoRunLog("", "Text", 0));
}

std::string Utf8(const std::filesystem::path& path) {
    // In C++20 u8string holds char8_t, which does not convert to std::string, so the bytes are
    // copied.
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Windows users whose names lie outside the ANSI code page ("ğ" is not in 1252) have their log all
// the same; its lines are UTF-8.
TEST(AutoRunLog, FolderNamesOutsideTheCodePage) {
    ScratchFolder folder;
    const std::filesystem::path log =
        folder.Path() / std::filesystem::path(u8"Doğan Šimon") / "duvelin" / "automatik.log";
    ASSERT_TRUE(AppendAutoRunLog(Utf8(log), "Die Datei C:\\Users\\Doğan\\Daten fehlt", 1'700'000'000));
    ASSERT_TRUE(AppendAutoRunLog(Utf8(log), "zwei", 1'700'000'000));

    const std::string text = ScratchFolder::ReadFile(log);
    // The literal is split because a hex escape takes every hex digit that follows: "\x9Fan" would
    // read the "a" as part of the number.
    const std::string first = "Die Datei C:\\Users\\Do\xC4\x9F"
                              "an\\Daten fehlt\n";
    // Two entries of a 20-byte stamp and a text; "zwei\n" makes the 5. Any \r before the line ends
    // would break the sum.
    ASSERT_EQ(text.size(), 20 + first.size() + 20 + 5) << text;
    EXPECT_EQ(text.substr(20, first.size()), first);
    EXPECT_EQ(text.substr(20 + first.size() + 20), "zwei\n");
}

// Started by the test below, eight at once: appends 20 entries as soon as the gate opens.
TEST(AutoRunLogChild, DISABLED_AppendsTwentyEntries) {
    const std::string argument = ChildArgument();
    const std::size_t bar = argument.find('|');
    const std::string path = argument.substr(0, bar), name = argument.substr(bar + 1);
    WaitForGate();
    bool ok = true;
    for (int i = 0; i < 20; ++i)
        ok = AppendAutoRunLog(path, name + " Eintrag " + std::to_string(i), 1'700'000'000) && ok;
    TellParent(ok ? "done" : "failed");
}

// Runs that end at the same moment each read, extend and replace the log; none may drop another's
// entries or leave a line torn.
TEST(AutoRunLog, EightProcessesAtOnceLoseNoEntry) {
    ScratchFolder folder;
    const std::string path = Utf8(folder.Path() / "state" / "duvelin" / "automatik.log");
    Gate gate;
    std::vector<std::unique_ptr<ChildProcess>> children;
    std::set<std::string> expected;
    // Eight children with 20 entries each make 160. No limit is passed, so the default must be at
    // least that, or old entries would be dropped.
    for (int c = 0; c < 8; ++c) {
        const std::string name = "Lauf" + std::to_string(c);
        children.push_back(std::make_unique<ChildProcess>("AutoRunLogChild.DISABLED_AppendsTwentyEntries",
                                                          path + "|" + name, gate));
        for (int i = 0; i < 20; ++i)
            expected.insert(name + " Eintrag " + std::to_string(i));
    }
    // Opened only after all the children have been created, so that their appends overlap.
    gate.Open();
    for (auto& child : children) {
        EXPECT_EQ(child->ReadReport(), "done");
        EXPECT_EQ(child->Wait(), 0);
    }

    std::set<std::string> found;
    for (const std::string& line : Lines(path)) {
        ASSERT_GT(line.size(), 20u) << "a torn or empty line";
        // insert reports false for a text already found, which catches an entry written twice; the
        // comparison of the sets below catches lost ones.
        EXPECT_TRUE(found.insert(line.substr(20)).second) << "twice: " << line;
    }
    EXPECT_EQ(found, expected);
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "state" / "duvelin")) {
        const std::string name = entry.path().filename().string();
        // Only the log and its lock file may remain.
        EXPECT_TRUE(name == "automatik.log" || name == "automatik.log.lock") << name;
    }
}

#ifdef _WIN32
// A scheduled task's environment may lack LOCALAPPDATA or hold something else; the log stays in the
// local application-data folder that the system keeps for the user.
TEST(AutoRunLog, PathIsTheUsersLocalApplicationDataFolder) {
    const std::string path = AutoRunLogPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(path.ends_with("\\duvelin\\automatik.log")) << path;
    const wchar_t* saved = _wgetenv(L"LOCALAPPDATA");
    // Copied because changing the environment can invalidate the pointer. An unset variable is
    // kept as "", and _wputenv_s with an empty value removes it again.
    const std::wstring before = saved ? saved : L"";
    _wputenv_s(L"LOCALAPPDATA", L"C:\\anderswo");
    EXPECT_EQ(AutoRunLogPath(), path);
    _wputenv_s(L"LOCALAPPDATA", before.c_str());
}
#endif

#ifndef _WIN32
TEST(AutoRunLog, PathFollowsTheStateFolderOfTheUser) {
    struct Case {
        const char* state; // nullptr: unset
        const char* home;
        std::string path;
    };
    // An empty or relative XDG_STATE_HOME counts as unset and the folder under HOME is used;
    // without either, the path is empty.
    const Case cases[] = {
        {"/var/lib/anna/state", "/home/anna", "/var/lib/anna/state/duvelin/automatik.log"},
        {nullptr, "/home/anna", "/home/anna/.local/state/duvelin/automatik.log"},
        {"", "/home/anna", "/home/anna/.local/state/duvelin/automatik.log"},
        {"relativ/state", "/home/anna", "/home/anna/.local/state/duvelin/automatik.log"},
        {nullptr, "", ""},
    };
    const char* savedState = std::getenv("XDG_STATE_HOME");
    // Copied before the loop, since setenv and unsetenv can invalidate what getenv returned.
    const std::string state = savedState ? savedState : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        if (c.state)
            setenv("XDG_STATE_HOME", c.state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(AutoRunLogPath(), c.path) << (c.state ? c.state : "(unset)");
    }
    // Unset and empty are kept apart here, so a variable that did not exist is removed again.
    if (savedState)
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    setenv("HOME", home.c_str(), 1);
}
#endif

} // namespace
} // namespace duvelin
