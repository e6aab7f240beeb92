#include "common/AutoRunLog.h"

#include "ScratchFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>

namespace duvelin {
namespace {

std::vector<std::string> Lines(const std::string& path) {
    std::istringstream in(ScratchFolder::ReadFile(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(AutoRunLog, EntryIsOneLineWithDateAndTime) {
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 7;
    EXPECT_EQ(AutoRunLogEntry("Bitte installieren Sie das Programm neu.\r\nDie Datei a\nb\rc fehlt", when),
              "2026-03-04 05:06:07 Bitte installieren Sie das Programm neu. Die Datei a b c fehlt");
}

TEST(AutoRunLog, KeepsTheNewestEntriesLast) {
    ScratchFolder folder;
    const std::string path = (folder.Path() / "state" / "duvelin" / "automatik.log").string();
    for (const char* text : {"eins", "zwei", "drei", "vier", "fünf"})
        ASSERT_TRUE(AppendAutoRunLog(path, text, 1'700'000'000, 3)) << text;

    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 3u);
    const char* expected[] = {"drei", "vier", "fünf"};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_GT(lines[i].size(), 20u) << lines[i];
        EXPECT_EQ(lines[i].substr(20), expected[i]);
        EXPECT_EQ(lines[i][4], '-');
        EXPECT_EQ(lines[i][13], ':');
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".neu"));
}

TEST(AutoRunLog, UnwritableLogIsReportedNotThrown) {
    ScratchFolder folder;
    ScratchFolder::WriteFile(folder.Path() / "datei", "x"); // a file where the folder should be
    EXPECT_FALSE(AppendAutoRunLog((folder.Path() / "datei" / "automatik.log").string(), "Text", 0));
    EXPECT_FALSE(AppendAutoRunLog("", "Text", 0));
}

#ifndef _WIN32
TEST(AutoRunLog, PathFollowsTheStateFolderOfTheUser) {
    struct Case {
        const char* state; // nullptr: unset
        const char* home;
        std::string path;
    };
    const Case cases[] = {
        {"/var/lib/anna/state", "/home/anna", "/var/lib/anna/state/duvelin/automatik.log"},
        {nullptr, "/home/anna", "/home/anna/.local/state/duvelin/automatik.log"},
        {"", "/home/anna", "/home/anna/.local/state/duvelin/automatik.log"},
        {"relativ/state", "/home/anna", "/home/anna/.local/state/duvelin/automatik.log"},
        {nullptr, "", ""},
    };
    const char* savedState = std::getenv("XDG_STATE_HOME");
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
    if (savedState)
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    setenv("HOME", home.c_str(), 1);
}
#endif

} // namespace
} // namespace duvelin
