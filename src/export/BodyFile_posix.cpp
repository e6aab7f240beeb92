#include "common/Paths.h"
#include "export/BodyFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace duvelin {

namespace {

int LastError() {
    return errno != 0 ? errno : EIO;
}

// A name no other run uses at the same moment: the process number and a count, mixed.
std::string TemporaryName(unsigned attempt) {
    static unsigned counter = 0;
    const unsigned value = static_cast<unsigned>(getpid()) * 2654435761u + (++counter) * 40503u + attempt;
    char name[16];
    std::snprintf(name, sizeof name, ".dv%08x.tmp", value);
    return name;
}

Result<FileIdentity> IdentityOfDescriptor(int fd) {
    struct stat info {};
    errno = 0;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return Status::Failed(fd < 0 ? EBADF : LastError());
    auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.index = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modified = nanoseconds(info.st_mtim);
    identity.changed = nanoseconds(info.st_ctim);
    return identity;
}

} // namespace

Result<FileIdentity> IdentityOfOpenFile(std::FILE* file) {
    return IdentityOfDescriptor(file ? ::fileno(file) : -1);
}

Result<FileIdentity> NativeFile::Identity() const {
    return IdentityOfDescriptor(fd_);
}

NativeFile::~NativeFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

NativeFile::NativeFile(NativeFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Status NativeFile::Write(std::string_view bytes) {
    if (fd_ < 0)
        return Status::Failed(EBADF);
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Status::Failed(written == 0 ? ENOSPC : LastError());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<std::size_t> NativeFile::ReadAt(std::uint64_t offset, char* out, std::size_t size) {
    if (fd_ < 0)
        return Status::Failed(EBADF);
    std::size_t read = 0;
    while (read < size) {
        errno = 0;
        const ssize_t got = ::pread(fd_, out + read, size - read, static_cast<off_t>(offset + read));
        if (got < 0 && errno == EINTR)
            continue;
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
    // A full disk can show only here (delayed allocation on some file systems, network file systems).
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 || errno == EINTR ? Status() : Status::Failed(LastError());
}

Result<NativeFile> CreateExportFile(const std::string& path) {
    NativeFile file;
    errno = 0;
    file.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file.fd_ < 0)
        return Status::Failed(LastError());
    return file;
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

Result<NativeFile> CreateBodyTemporary(const std::string& folder) {
    NativeFile file;
    std::string path;
    for (unsigned attempt = 0;; ++attempt) {
        path = folder + std::string(PathSep) + TemporaryName(attempt);
        errno = 0;
        file.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (file.fd_ >= 0)
            break;
        if (errno != EEXIST || attempt == 100)
            return Status::Failed(LastError());
    }
    // Nameless from here on: the bytes stay reachable through the descriptor, and whatever ends the
    // process, nothing is left in the data folder.
    ::unlink(path.c_str());
    return file;
}

void RemoveLeftoverBodyTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (IsBodyTemporaryName(entry->d_name))
            ::unlinkat(::dirfd(dir), entry->d_name, 0); // one that cannot be deleted stays
    }
    ::closedir(dir);
}

Status CopyFileBytes(NativeFile& from, std::uint64_t size, NativeFile& to) {
    if (from.fd_ < 0 || to.fd_ < 0)
        return Status::Failed(EBADF);
    std::uint64_t copied = 0;
#ifdef __linux__
    loff_t in = 0;
    while (copied < size) {
        errno = 0;
        const ssize_t n =
            ::copy_file_range(from.fd_, &in, to.fd_, nullptr,
                              static_cast<std::size_t>(std::min<std::uint64_t>(size - copied, 1u << 30)), 0);
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && copied == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM))
            break; // not between these two files: copy through this process below
        if (n == 0)
            return Status::Failed(EIO); // the temporary is shorter than what was written to it
        return Status::Failed(LastError());
    }
    if (copied == size)
        return {};
#endif
    return CopyInBlocks(from, copied, size, to);
}

} // namespace duvelin
