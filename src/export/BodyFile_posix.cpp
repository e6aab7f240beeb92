#include "common/FolderHandle_posix.h"
#include "common/Paths.h"
#include "export/BodyFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace duvelin {

namespace {

int LastError() {
    return errno != 0 ? errno : EIO;
}

} // namespace

Result<NativeFile> CreateExportFile(const std::string& path) {
    errno = 0;
    NativeFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.IsOpen())
        return Status::Failed(LastError());
    return file;
}

Result<NativeFile> CreateBodyTemporary(const std::string& folder) {
    NativeFile file;
    std::string path;
    for (unsigned attempt = 0;; ++attempt) {
        path = folder + std::string(PathSep) + BodyTemporaryName(static_cast<unsigned>(getpid()), attempt);
        errno = 0;
        file = NativeFile(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (file.IsOpen())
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
    const FolderHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.Get())) {
        if (IsBodyTemporaryName(entry->d_name))
            ::unlinkat(::dirfd(dir.Get()), entry->d_name, 0); // one that cannot be deleted stays
    }
}

Status CopyFileBytes(NativeFile& from, std::uint64_t size, NativeFile& to) {
    if (!from.IsOpen() || !to.IsOpen())
        return Status::Failed(EBADF);
    std::uint64_t copied = 0;
#ifdef __linux__
    loff_t in = 0;
    while (copied < size) {
        errno = 0;
        const ssize_t n =
            ::copy_file_range(from.Descriptor(), &in, to.Descriptor(), nullptr,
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
