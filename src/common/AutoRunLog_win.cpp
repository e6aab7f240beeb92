#include "common/AutoRunLog.h"
#include "common/AutoRunLogFile.h"
#include "common/WideText_win.h"

#include <algorithm>
#include <atomic>
#include <shlobj.h>
#include <windows.h>

namespace duvelin {

namespace {

// FOLDERID_LocalAppData, written out so that no GUID library is needed.
constexpr GUID LocalAppDataFolder = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

} // namespace

// The user's local application-data folder as the system knows it; the variable LOCALAPPDATA may be
// missing or changed in a scheduled task's environment.
std::string AutoRunLogPath() {
    PWSTR folder = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(LocalAppDataFolder, 0, nullptr, &folder)) && folder && *folder)
        path = Narrow(folder) + "\\duvelin\\automatik.log";
    CoTaskMemFree(folder);
    return path;
}

namespace autorunlog {

bool MakeFolders(const std::string& folder) {
    const std::wstring wide = Widen(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::size_t separator = folder.find_last_of("\\/");
    // Stops at a drive ("C:") or share root, which cannot be created.
    if (separator != std::string::npos && separator > 2 && !MakeFolders(folder.substr(0, separator)))
        return false;
    return CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::optional<std::string> ReadWhole(const std::string& path) {
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? std::optional<std::string>(std::string()) : std::nullopt;
    }
    std::string bytes;
    char block[65536];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, block, sizeof block, &got, nullptr) != 0) && got > 0)
        bytes.append(block, got);
    CloseHandle(file);
    if (!ok)
        return std::nullopt;
    return bytes;
}

bool ReplaceWhole(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::wstring target = Widen(path);
    const std::wstring temporary =
        target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".neu";
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        ok = WriteFile(file, bytes.data(), chunk, &written, nullptr) && written > 0;
        if (ok)
            bytes.remove_prefix(written);
    }
    ok = CloseHandle(file) && ok;
    if (ok &&
        MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    DeleteFileW(temporary.c_str());
    return false;
}

} // namespace autorunlog
} // namespace duvelin
