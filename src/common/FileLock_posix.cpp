#include "common/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace duvelin {

FileLock::~FileLock() {
    Release();
}

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), state_(std::exchange(other.state_, State::Failed)),
      code_(std::exchange(other.code_, 0)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, -1);
        state_ = std::exchange(other.state_, State::Failed);
        code_ = std::exchange(other.code_, 0);
    }
    return *this;
}

void FileLock::Release() {
    if (handle_ >= 0)
        ::close(static_cast<int>(handle_)); // closing the descriptor lets go of the lock
    handle_ = -1;
    if (state_ == State::Held)
        state_ = State::Failed;
}

FileLock FileLock::TryLock(const std::string& path) {
    return Take(path, false);
}

FileLock FileLock::Lock(const std::string& path) {
    return Take(path, true);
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
