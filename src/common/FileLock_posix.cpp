#include "common/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace duvelin {

void FileLock::CloseLockFile(std::intptr_t handle) {
    ::close(static_cast<int>(handle));
}

FileLock FileLock::Take(const std::string& path, bool wait) {
    FileLock lock;
    // Read access suffices for flock: an existing lock file in a folder that has become read-only
    // still serves.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        lock.code_ = errno;
        return lock;
    }
    lock.handle_ = fd;
    while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int code = errno;
        lock.Release();
        lock.state_ = code == EWOULDBLOCK ? State::Busy : State::Failed;
        lock.code_ = code;
        return lock;
    }
    lock.state_ = State::Held;
    return lock;
}

} // namespace duvelin
