#include "common/NativeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace duvelin {

namespace {

int LastError() {
    return errno != 0 ? errno : EIO;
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

Status StepFailure(const FileStepText& text, FileStep step, const std::string& path, int code) {
    return Status::Failed(code, text ? text(step, path, code) : std::string());
}

// The folder of a path: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void DescriptorTraits::Close(int fd) {
    ::close(fd);
}

Result<FileIdentity> IdentityOfOpenFile(std::FILE* file) {
    return IdentityOfDescriptor(file ? ::fileno(file) : -1);
}

Result<FileIdentity> NativeFile::Identity() const {
    return IdentityOfDescriptor(fd_.Get());
}

Status NativeFile::Write(std::string_view bytes) {
    if (!fd_)
        return Status::Failed(EBADF);
    while (!bytes.empty()) {
        errno = 0;
        const ssize_t written = ::write(fd_.Get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Status::Failed(written == 0 ? ENOSPC : LastError());
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Result<std::size_t> NativeFile::ReadAt(std::uint64_t offset, char* out, std::size_t size) {
    if (!fd_)
        return Status::Failed(EBADF);
    std::size_t read = 0;
    while (read < size) {
        errno = 0;
        const ssize_t got = ::pread(fd_.Get(), out + read, size - read, static_cast<off_t>(offset + read));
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
    if (!fd_)
        return {};
    errno = 0;
    // A full disk can show only here (delayed allocation on some file systems, network file systems).
    const int result = ::close(fd_.Release());
    return result == 0 || errno == EINTR ? Status() : Status::Failed(LastError());
}

bool RemoveFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

Status CreateFolders(const std::string& folder, const FileStepText& text) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? Status() : StepFailure(text, FileStep::UseFolder, folder, ENOTDIR);
    if (errno != ENOENT)
        return StepFailure(text, FileStep::UseFolder, folder, errno);
    if (const std::string parent = FolderOf(folder); parent != folder) {
        if (Status created = CreateFolders(parent, text); !created.Ok())
            return created;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return StepFailure(text, FileStep::CreateFolder, folder, errno);
    return {};
}

Result<std::string> ReadWholeFile(const std::string& path, const FileStepText& text) {
    const UniqueDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return StepFailure(text, FileStep::Open, path, errno);
    std::string bytes;
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd.Get(), block, sizeof block);
        if (got == 0)
            return bytes;
        if (got < 0 && errno != EINTR)
            return StepFailure(text, FileStep::Read, path, errno);
        if (got > 0)
            bytes.append(block, static_cast<std::size_t>(got));
    }
}

Status ReplaceWholeFile(const std::string& path, std::string_view bytes, const FileStepText& text) {
    std::string temporary = path + ".tmp-XXXXXX";
    NativeFile file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.IsOpen())
        return StepFailure(text, FileStep::CreateTemporary, path, errno);
    auto fail = [&](FileStep step, const std::string& at, int code) {
        file = NativeFile();
        ::unlink(temporary.c_str());
        return StepFailure(text, step, at, code);
    };
    if (Status written = file.Write(bytes); !written.Ok())
        return fail(FileStep::Write, temporary, written.Code());
    if (::fsync(file.Descriptor()) != 0)
        return fail(FileStep::Write, temporary, errno);
    if (Status closed = file.Close(); !closed.Ok())
        return fail(FileStep::Write, temporary, closed.Code());
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail(FileStep::Replace, path, errno);
    // Makes the rename itself durable.
    const std::string folder = FolderOf(path);
    const UniqueDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory || (::fsync(directory.Get()) != 0 && errno != EINVAL))
        return StepFailure(text, FileStep::SyncFolder, folder, errno);
    return {};
}

} // namespace duvelin
