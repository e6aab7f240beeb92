#include "common/DataFolder.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

namespace duvelin {
namespace {

TEST(FolderKeyWin, OneSpellingPerFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\", "c:/"},
        {"c:/", "c:/"},
        {"C:\\Users\\Anna\\", "c:/users/anna"},
        {"C:\\Users\\Anna\\Daten\\..\\", "c:/users/anna"},
        {"C:/USERS/anna/.", "c:/users/anna"},
        {"\\\\Server\\Freigabe\\", "//server/freigabe"},
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(FolderKey(path), key) << path;
}

std::string Known(const KNOWNFOLDERID& id) {
    PWSTR folder = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &folder)) && folder) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, folder, -1, nullptr, 0, nullptr, nullptr);
        path.resize(size > 0 ? size - 1 : 0);
        WideCharToMultiByte(CP_UTF8, 0, folder, -1, path.data(), size, nullptr, nullptr);
    }
    CoTaskMemFree(folder);
    return path;
}

// The folders as Windows names them, whatever the environment says, in any spelling.
TEST(SharedFolderWin, DrivesAndTheUsersFoldersAreShared) {
    const std::string profile = Known(FOLDERID_Profile);
    const std::string documents = Known(FOLDERID_Documents);
    const std::string windows = Known(FOLDERID_Windows);
    ASSERT_FALSE(profile.empty());
    ASSERT_FALSE(documents.empty());
    ASSERT_FALSE(windows.empty());
    for (const std::string& shared : {std::string("C:\\"), std::string("c:/"), std::string("Z:\\"),
                                      profile + "\\", documents + "\\", windows + "\\", windows + "/"}) {
        EXPECT_TRUE(IsSharedFolder(shared)) << shared;
    }
    wchar_t program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    std::wstring folder(program);
    folder.resize(folder.find_last_of(L'\\') + 1);
    const int size = WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string programFolder(size - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, folder.c_str(), -1, programFolder.data(), size, nullptr, nullptr);
    EXPECT_TRUE(IsSharedFolder(programFolder)) << programFolder;
    EXPECT_FALSE(IsSharedFolder(programFolder + "Daten\\"));
    EXPECT_FALSE(IsSharedFolder(profile + "\\AppData\\Local\\Duvelin\\Daten\\"));
    EXPECT_FALSE(IsSharedFolder(documents + "\\Duvelin\\"));
}

} // namespace
} // namespace duvelin
