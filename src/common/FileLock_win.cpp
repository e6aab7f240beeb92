#include "common/FileLock.h"
#include "common/WideText_win.h"

#include <windows.h>

namespace duvelin {

void FileLock::CloseLockFile(std::intptr_t handle) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

FileLock FileLock::Take(const std::string& path, bool wait) {
    FileLock lock;
    const std::wstring wide = Widen(path);
    // Others may open the file to try the lock, but nobody may delete it while it is open. Read access
    // suffices for the lock: an existing lock file in a folder that has become read-only still serves.
    HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        lock.code_ = static_cast<int>(GetLastError());
        return lock;
    }
    lock.handle_ = reinterpret_cast<std::intptr_t>(handle);
    OVERLAPPED at{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!LockFileEx(handle, flags, 0, 1, 0, &at)) {
        const DWORD code = GetLastError();
        lock.Release();
        lock.state_ = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? State::Busy : State::Failed;
        lock.code_ = static_cast<int>(code);
        return lock;
    }
    lock.state_ = State::Held;
    return lock;
}

} // namespace duvelin
