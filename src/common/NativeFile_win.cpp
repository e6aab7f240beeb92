#include "common/NativeFile.h"
#include "common/WideText_win.h"
#include "common/WinHandle_win.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace duvelin {

namespace {

int LastError() {
    return errno != 0 ? errno : EIO;
}

Result<FileIdentity> IdentityOfDescriptor(int fd) {
    const auto handle = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return Status::Failed(EBADF);
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
        return Status::Failed(ErrnoOfSystemError(GetLastError()));
    auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = join(info.nFileIndexHigh, info.nFileIndexLow);
    identity.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    identity.modified = times.LastWriteTime.QuadPart;
    identity.changed = times.ChangeTime.QuadPart;
    return identity;
}

Status StepFailure(const FileStepText& text, FileStep step, const std::string& path, int code) {
    return Status::Failed(code, text ? text(step, path, code) : std::string());
}

} // namespace

int ErrnoOfSystemError(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EIO;
    }
}

void DescriptorTraits::Close(int fd) {
    _close(fd);
}

Result<FileIdentity> IdentityOfOpenFile(std::FILE* file) {
    return IdentityOfDescriptor(file ? _fileno(file) : -1);
}

Result<FileIdentity> NativeFile::Identity() const {
    return IdentityOfDescriptor(fd_.Get());
}

Status NativeFile::Write(std::string_view bytes) {
    if (!fd_)
        return Status::Failed(EBADF);
    while (!bytes.empty()) {
        const unsigned count = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        errno = 0;
        const int written = _write(fd_.Get(), bytes.data(), count);
        if (written <= 0)
            return Status::Failed(written == 0 ? ENOSPC : LastError());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<std::size_t> NativeFile::ReadAt(std::uint64_t offset, char* out, std::size_t size) {
    if (!fd_)
        return Status::Failed(EBADF);
    errno = 0;
    if (_lseeki64(fd_.Get(), static_cast<__int64>(offset), SEEK_SET) < 0)
        return Status::Failed(LastError());
    std::size_t read = 0;
    while (read < size) {
        const unsigned count = static_cast<unsigned>(std::min<std::size_t>(size - read, 1u << 30));
        errno = 0;
        const int got = _read(fd_.Get(), out + read, count);
        if (got < 0)
            return Status::Failed(LastError());
        if (got == 0)
            break;
        read += static_cast<std::size_t>(got);
    }
    return read;
}

Status NativeFile::Close() {
    if (!fd_)
        return {};
    errno = 0;
    return _close(fd_.Release()) == 0 ? Status() : Status::Failed(LastError());
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) != 0;
}

Status CreateFolders(const std::string& folder, const FileStepText& text) {
    const std::wstring wide = Widen(folder);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? Status()
                   : StepFailure(text, FileStep::UseFolder, folder, ENOTDIR);
    }
    const std::size_t separator = folder.find_last_of("\\/");
    // Stops at a drive ("C:") or share root, which cannot be created.
    if (separator != std::string::npos && separator > 2) {
        if (Status created = CreateFolders(folder.substr(0, separator), text); !created.Ok())
            return created;
    }
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return StepFailure(text, FileStep::CreateFolder, folder, ErrnoOfSystemError(GetLastError()));
    return {};
}

Result<std::string> ReadWholeFile(const std::string& path, const FileStepText& text) {
    const KernelHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return StepFailure(text, FileStep::Open, path, ErrnoOfSystemError(GetLastError()));
    std::string bytes;
    char block[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), block, sizeof block, &got, nullptr))
            return StepFailure(text, FileStep::Read, path, ErrnoOfSystemError(GetLastError()));
        if (got == 0)
            return bytes;
        bytes.append(block, got);
    }
}

Status ReplaceWholeFile(const std::string& path, std::string_view bytes, const FileStepText& text) {
    static std::atomic<unsigned> counter{0};
    const std::string temporary =
        path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    const std::wstring wideTemporary = Widen(temporary);
    KernelHandle file(CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return StepFailure(text, FileStep::CreateTemporary, path, ErrnoOfSystemError(GetLastError()));
    auto fail = [&](FileStep step, const std::string& at, int code) {
        file.Close();
        DeleteFileW(wideTemporary.c_str());
        return StepFailure(text, step, at, code);
    };
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(file.Get(), bytes.data(), chunk, &written, nullptr))
            return fail(FileStep::Write, temporary, ErrnoOfSystemError(GetLastError()));
        if (written == 0)
            return fail(FileStep::Write, temporary, ENOSPC);
        bytes.remove_prefix(written);
    }
    if (!FlushFileBuffers(file.Get()) || !CloseHandle(file.Release()))
        return fail(FileStep::Write, temporary, ErrnoOfSystemError(GetLastError()));
    if (!MoveFileExW(wideTemporary.c_str(), Widen(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(FileStep::Replace, path, ErrnoOfSystemError(GetLastError()));
    return {};
}

} // namespace duvelin
