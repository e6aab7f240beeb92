/*
 * Pins down which folders count as shared and how folder texts are normalised. The shared test
 * runs on ready-made keys and a fixed list of user folders, so it needs no real folders. The parts
 * that depend on the platform's path rules are compiled per system, and the last test goes through
 * the real home folder.
 */
#include "common/DataFolder.h"

#include <gtest/gtest.h>

namespace duvelin {
namespace {

// Folder keys as FolderKey spells them on either platform; the decision itself is the same everywhere.
TEST(SharedFolderKey, RootsUserFoldersAndWhatHoldsThemAreShared) {
    const std::vector<std::string> user = {
        "c:/users/anna", "c:/users/anna/desktop",    "c:/users/anna/documents",
        "c:/windows",    "c:/program files/duvelin", "/home/anna"};
    struct Case {
        const char* key;
        bool shared;
    };
    // A key is shared when it is a root, equals a user folder or lies above one. Comparison must
    // stop at a separator: "c:/users/annabell" begins with the characters of "c:/users/anna" but
    // is a different folder.
    const Case cases[] = {
        {"/", true},
        {"c:/", true},
        {"d:/", true},
        {"//server/share", true},
        {"//server", true},
        {"c:/users/anna", true},
        {"c:/users/anna/desktop", true},
        {"c:/users/anna/documents", true},
        {"c:/windows", true},
        {"c:/program files/duvelin", true},
        {"c:/users", true},         // holds a user's profile
        {"c:/program files", true}, // holds the program's folder
        {"/home", true},
        {"/home/anna", true},
        {"", true}, // a folder that could not be named at all
        // Folders of their own, also beside or below the user's folders.
        {"c:/users/anna/appdata/local/duvelin/daten", false},
        {"c:/users/anna/documents/duvelin", false},
        {"c:/users/annabell", false},
        {"c:/windowsdaten", false},
        {"//server/share/duvelin", false},
        {"d:/duvelin", false},
        {"/home/anna/.local/share/duvelin", false},
        {"/home/annabell", false},
        {"/srv/duvelin", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSharedFolderKey(c.key, user), c.shared) << c.key;
}

TEST(DataFolderPath, TheSettingGetsItsTrailingSeparatorOnce) {
#ifdef _WIN32
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"C:\\Daten", "C:\\Daten\\"},
        {"C:\\Daten\\", "C:\\Daten\\"},
        {"C:/Daten/", "C:/Daten/"},
        {"C:", "C:\\"},
    };
#else
    // An empty setting stays empty, because adding a separator would turn it into the root folder.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},   {"/srv/daten", "/srv/daten/"}, {"/srv/daten/", "/srv/daten/"},
        {"/", "/"}, {"C:\\Daten", "C:\\Daten/"}, // a backslash is part of a name here
    };
#endif
    for (const auto& [setting, path] : cases)
        EXPECT_EQ(DataFolderPath(setting), path) << setting;
}

#ifndef _WIN32
TEST(FolderKey, OneSpellingPerFolder) {
    // "." is dropped, ".." takes "a" away with it and trailing slashes go, so the last path
    // becomes "/fehlt/b". Only the root keeps its slash.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/fehlt/nirgends/", "/fehlt/nirgends"},
        {"/fehlt/./a/../b//", "/fehlt/b"},
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(FolderKey(path), key) << path;
}

TEST(SharedFolder, TheHomeFolderAndItsDocumentsAreSharedAFolderInsideIsNot) {
    const char* home = std::getenv("HOME");
    // Building a string from a null HOME would be undefined, so the test ends here without an
    // absolute one.
    ASSERT_TRUE(home && *home == '/');
    const std::string h = home;
    EXPECT_TRUE(IsSharedFolder(h + "/"));
    EXPECT_TRUE(IsSharedFolder(h + "/Documents/"));
    EXPECT_TRUE(IsSharedFolder(h + "/Desktop/../Downloads"));
    EXPECT_TRUE(IsSharedFolder("/"));
    EXPECT_FALSE(IsSharedFolder(h + "/Documents/Duvelin-Daten/"));
}
#endif

} // namespace
} // namespace duvelin
