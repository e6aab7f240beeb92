#include "common/Paths.h"
#include "common/WideText_win.h"
#include "export/BodyFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <windows.h>

namespace duvelin {

namespace {

int LastError() {
    return errno != 0 ? errno : EIO;
}

// The C library's code for a failed system call, as _open would have set it.
int CodeOf(DWORD error) {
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

std::string TemporaryName(unsigned attempt) {
    static unsigned counter = 0;
    const unsigned value =
        static_cast<unsigned>(GetCurrentProcessId()) * 2654435761u + (++counter) * 40503u + attempt;
    char name[16];
    std::snprintf(name, sizeof name, ".dv%08x.tmp", value);
    return name;
}

Result<FileIdentity> IdentityOfDescriptor(int fd) {
    const auto handle = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return Status::Failed(EBADF);
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
        return Status::Failed(CodeOf(GetLastError()));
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

} // namespace

Result<FileIdentity> IdentityOfOpenFile(std::FILE* file) {
    return IdentityOfDescriptor(file ? _fileno(file) : -1);
}

Result<FileIdentity> NativeFile::Identity() const {
    return IdentityOfDescriptor(fd_);
}

NativeFile::~NativeFile() {
    if (fd_ >= 0)
        _close(fd_);
}

NativeFile::NativeFile(NativeFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            _close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Status NativeFile::Write(std::string_view bytes) {
    if (fd_ < 0)
        return Status::Failed(EBADF);
    while (!bytes.empty()) {
        const unsigned count = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        errno = 0;
        const int written = _write(fd_, bytes.data(), count);
        if (written <= 0)
            return Status::Failed(written == 0 ? ENOSPC : LastError());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<std::size_t> NativeFile::ReadAt(std::uint64_t offset, char* out, std::size_t size) {
    if (fd_ < 0)
        return Status::Failed(EBADF);
    errno = 0;
    if (_lseeki64(fd_, static_cast<__int64>(offset), SEEK_SET) < 0)
        return Status::Failed(LastError());
    std::size_t read = 0;
    while (read < size) {
        const unsigned count = static_cast<unsigned>(std::min<std::size_t>(size - read, 1u << 30));
        errno = 0;
        const int got = _read(fd_, out + read, count);
        if (got < 0)
            return Status::Failed(LastError());
        if (got == 0)
            break;
        read += static_cast<std::size_t>(got);
    }
    return read;
}

Status NativeFile::Close() {
    if (fd_ < 0)
        return {};
    errno = 0;
    return _close(std::exchange(fd_, -1)) == 0 ? Status() : Status::Failed(LastError());
}

Result<NativeFile> CreateExportFile(const std::string& path) {
    NativeFile file;
    errno = 0;
    file.fd_ = _wopen(Widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
    if (file.fd_ < 0)
        return Status::Failed(LastError());
    return file;
}

bool RemoveFile(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) != 0;
}

Result<NativeFile> CreateBodyTemporary(const std::string& folder) {
    for (unsigned attempt = 0;; ++attempt) {
        const std::string path = folder + std::string(PathSep) + TemporaryName(attempt);
        // Hidden, kept in the cache rather than written out where the memory allows, and deleted by the
        // system when the last handle goes: after the copy, on an error, or when the process is killed.
        HANDLE handle = CreateFileW(
            Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const int code = CodeOf(GetLastError());
            if (code != EEXIST || attempt == 100)
                return Status::Failed(code);
            continue;
        }
        NativeFile file;
        file.fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (file.fd_ < 0) {
            CloseHandle(handle);
            return Status::Failed(EMFILE);
        }
        return file;
    }
}

void RemoveLeftoverBodyTemporaries(const std::string& folder) {
    WIN32_FIND_DATAW data;
    const std::string sep(PathSep);
    HANDLE find = FindFirstFileW(Widen(folder + sep + ".dv*.tmp").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = Narrow(data.cFileName);
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsBodyTemporaryName(name))
            DeleteFileW(Widen(folder + sep + name).c_str()); // one that cannot be deleted stays
    } while (FindNextFileW(find, &data));
    FindClose(find);
}

Status CopyFileBytes(NativeFile& from, std::uint64_t size, NativeFile& to) {
    if (from.fd_ < 0 || to.fd_ < 0)
        return Status::Failed(EBADF);
    return CopyInBlocks(from, 0, size, to);
}

} // namespace duvelin
