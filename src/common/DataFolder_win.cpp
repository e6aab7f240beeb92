#include "common/DataFolder.h"
#include "common/WideText_win.h"
#include "common/WinHandle_win.h"

#include <shlobj.h>
#include <windows.h>

namespace duvelin {

std::vector<FolderEntry> ListEntries(const std::string& prefix) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW data;
    const FindHandle find(FindFirstFileW(Widen(prefix + "*").c_str(), &data));
    if (!find)
        return entries;
    do {
        std::string name = Narrow(data.cFileName);
        if (name == "." || name == "..")
            continue;
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        entries.push_back({std::move(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find.Get(), &data));
    return entries;
}

bool DeleteFileAt(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) != 0;
}

bool FolderExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// The known folders, written out so that no GUID library is needed.
constexpr GUID ProfileFolder = {0x5e6c858f, 0x0e22, 0x4760, {0x9a, 0xfe, 0xea, 0x33, 0x17, 0xb6, 0x71, 0x73}};
constexpr GUID DesktopFolder = {0xb4bfcc3a, 0xdb2c, 0x424c, {0xb0, 0x29, 0x7f, 0xe9, 0x9a, 0x87, 0xc6, 0x41}};
constexpr GUID DocumentsFolder = {
    0xfdd39ad0, 0x238f, 0x46af, {0xad, 0xb4, 0x6c, 0x85, 0x48, 0x03, 0x69, 0xc7}};
constexpr GUID DownloadsFolder = {
    0x374de290, 0x123f, 0x4565, {0x91, 0x64, 0x39, 0xc4, 0x92, 0x5e, 0x46, 0x7b}};
constexpr GUID WindowsFolder = {0xf38bf404, 0x1d43, 0x42f2, {0x93, 0x05, 0x67, 0xde, 0x0b, 0x28, 0xfc, 0x23}};

} // namespace

// The known folders as the system knows them, whatever the environment says (a scheduled task's
// environment may lack USERPROFILE), and the folder of this program's file.
std::vector<std::string> UserFileFolders() {
    std::vector<std::string> folders;
    for (const GUID& id : {ProfileFolder, DesktopFolder, DocumentsFolder, DownloadsFolder, WindowsFolder}) {
        TaskMemoryText folder;
        if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, folder.Receive())) && folder && *folder.Get())
            folders.push_back(Narrow(folder.Get()));
    }
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), DWORD(program.size()));
        if (length == 0)
            break;
        if (length < program.size()) {
            program.resize(length);
            const auto slash = program.find_last_of(L"\\/");
            if (slash != std::wstring::npos)
                folders.push_back(Narrow(program.substr(0, slash)));
            break;
        }
        program.resize(program.size() * 2);
    }
    return folders;
}

std::string FolderKey(const std::string& path) {
    const std::wstring wide = Widen(path);
    // GetFullPathNameW makes the path absolute, resolves "." and "..", and turns "/" into "\".
    std::wstring full(wide.size() + MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length + 1);
        length = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size())
        return {};
    full.resize(length);
    if (full.starts_with(L"\\\\?\\UNC\\"))
        full = L"\\\\" + full.substr(8);
    else if (full.starts_with(L"\\\\?\\"))
        full = full.substr(4);
    CharLowerBuffW(full.data(), DWORD(full.size()));
    std::string key = Narrow(full);
    for (char& c : key) {
        if (c == '\\')
            c = '/';
    }
    while (key.size() > 1 && key.back() == '/' && !(key.size() == 3 && key[1] == ':'))
        key.pop_back();
    return key;
}

} // namespace duvelin
