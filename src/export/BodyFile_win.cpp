#include "common/Paths.h"
#include "common/WideText_win.h"
#include "common/WinHandle_win.h"
#include "export/BodyFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace duvelin {

namespace {

int LastError() {
    return errno != 0 ? errno : EIO;
}

} // namespace

Result<NativeFile> CreateExportFile(const std::string& path) {
    errno = 0;
    NativeFile file(_wopen(Widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE));
    if (!file.IsOpen())
        return Status::Failed(LastError());
    return file;
}

Result<NativeFile> CreateBodyTemporary(const std::string& folder) {
    for (unsigned attempt = 0;; ++attempt) {
        const std::string path = folder + std::string(PathSep) +
                                 BodyTemporaryName(static_cast<unsigned>(GetCurrentProcessId()), attempt);
        // Hidden, kept in the cache rather than written out where the memory allows, and deleted by the
        // system when the last handle goes: after the copy, on an error, or when the process is killed.
        KernelHandle handle(CreateFileW(
            Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (!handle) {
            const int code = ErrnoOfSystemError(GetLastError());
            if (code != EEXIST || attempt == 100)
                return Status::Failed(code);
            continue;
        }
        // The descriptor owns the handle once it is made.
        NativeFile file(_open_osfhandle(reinterpret_cast<intptr_t>(handle.Get()), _O_RDWR | _O_BINARY));
        if (!file.IsOpen())
            return Status::Failed(EMFILE);
        handle.Release();
        return file;
    }
}

void RemoveLeftoverBodyTemporaries(const std::string& folder) {
    WIN32_FIND_DATAW data;
    const std::string sep(PathSep);
    const FindHandle find(FindFirstFileW(Widen(folder + sep + ".dv*.tmp").c_str(), &data));
    if (!find)
        return;
    do {
        const std::string name = Narrow(data.cFileName);
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsBodyTemporaryName(name))
            DeleteFileW(Widen(folder + sep + name).c_str()); // one that cannot be deleted stays
    } while (FindNextFileW(find.Get(), &data));
}

Status CopyFileBytes(NativeFile& from, std::uint64_t size, NativeFile& to) {
    if (!from.IsOpen() || !to.IsOpen())
        return Status::Failed(EBADF);
    return CopyInBlocks(from, 0, size, to);
}

} // namespace duvelin
