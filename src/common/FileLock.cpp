#include "common/FileLock.h"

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
    if (handle_ != -1)
        CloseLockFile(handle_); // closing the lock file lets go of the lock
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

} // namespace duvelin
