#include "ChildProcess.h"
#include "ScratchFolder.h"
#include "Wine.h"
#include "common/DataFolder.h"
#include "common/FileLock.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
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

// Started as a process of its own: lists the files of the data folder it is given and reports them,
// and whether the lock file there is hidden.
TEST(DataFolderFilesChild, DISABLED_ListsTheFolder) {
    const std::string folder = ChildArgument();
    const DWORD attributes = GetFileAttributesW((std::filesystem::path(folder) / ".duvelin.lock").c_str());
    std::string report = (attributes & FILE_ATTRIBUTE_HIDDEN) ? "hidden lock;" : "visible lock;";
    for (const std::string& name : DataFolderFiles(folder, ".duvelin.lock"))
        report += name + ";";
    TellParent(report);
}

// Turns on Wine's option ShowDotFiles while the object lives: Wine hides every name that begins with a
// dot unless it is on, which Windows does not. A process reads the option as it starts.
class ShowDotFiles {
public:
    ShowDotFiles() {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine", 0, nullptr, 0, KEY_READ | KEY_WRITE,
                            nullptr, &key_, nullptr) != ERROR_SUCCESS) {
            key_ = nullptr;
            return;
        }
        wchar_t old[16] = {};
        DWORD size = sizeof old;
        had_ = RegQueryValueExW(key_, L"ShowDotFiles", nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                                &size) == ERROR_SUCCESS;
        old_ = old;
        RegSetValueExW(key_, L"ShowDotFiles", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Y"),
                       2 * sizeof(wchar_t));
    }
    ~ShowDotFiles() {
        if (!key_)
            return;
        if (had_)
            RegSetValueExW(key_, L"ShowDotFiles", 0, REG_SZ, reinterpret_cast<const BYTE*>(old_.c_str()),
                           DWORD((old_.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(key_, L"ShowDotFiles");
        RegCloseKey(key_);
    }
    ShowDotFiles(const ShowDotFiles&) = delete;
    ShowDotFiles& operator=(const ShowDotFiles&) = delete;

private:
    HKEY key_ = nullptr;
    bool had_ = false;
    std::wstring old_;
};

// The run's lock file is made hidden, but a user or a copy tool may take that attribute away: the lock
// file is then listed, yet it is still no file of the data folder (the emptying would report it as
// undeletable, since the run holds it open, and the upload would name it as left out).
TEST(DataFolderFilesWin, ALockFileThatLostItsHiddenAttributeIsNoFileOfTheFolder) {
    ScratchFolder folder;
    const std::string data = folder.Text() + "\\";
    const FileLock lock = FileLock::TryLock(data + ".DUVELIN.LOCK");
    ASSERT_TRUE(lock.Held());
    ASSERT_TRUE(SetFileAttributesW((folder.Path() / ".duvelin.lock").c_str(), FILE_ATTRIBUTE_NORMAL));
    folder.Write("Export-0.txt", "x");
    std::filesystem::create_directories(folder.Path() / "Archiv");

    std::optional<ShowDotFiles> showDotFiles;
    if (WineVersion())
        showDotFiles.emplace();
    Gate gate;
    ChildProcess child("DataFolderFilesChild.DISABLED_ListsTheFolder", data, gate);
    EXPECT_EQ(child.ReadReport(), "visible lock;Export-0.txt;");
    gate.Open();
    EXPECT_EQ(child.Wait(), 0);
}

} // namespace
} // namespace duvelin
