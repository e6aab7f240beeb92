#pragma once

#include <cstdint>
#include <string>

namespace duvelin {

// An exclusive lock on a lock file of its own (flock on Linux, LockFileEx on Windows), held until the
// object goes. The system lets go of it when the process ends in any way, so a holder that was killed
// never blocks the next one. The lock file itself stays; only the lock on it matters.
class FileLock {
public:
    enum class State {
        Held,   // this object holds the lock
        Busy,   // another holder has it (TryLock only)
        Failed, // the lock file cannot be opened or locked; Code() says why
    };

    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on the file at `path` (UTF-8), creating the file when it is missing (hidden on
    // Windows); Busy at once when another holder has it.
    static FileLock TryLock(const std::string& path);
    // The same, but waits for another holder to let go.
    static FileLock Lock(const std::string& path);

    State GetState() const { return state_; }
    bool Held() const { return state_ == State::Held; }
    // The system's error code of a failed lock (errno, or a Windows error code).
    int Code() const { return code_; }
    // Lets go of the lock (and closes the lock file) before the object goes.
    void Release();

private:
    // The part each platform has of its own: opening and locking, and closing the lock file.
    static FileLock Take(const std::string& path, bool wait);
    static void CloseLockFile(std::intptr_t handle);

    std::intptr_t handle_ = -1; // a descriptor, or a Windows file handle
    State state_ = State::Failed;
    int code_ = 0;
};

} // namespace duvelin
