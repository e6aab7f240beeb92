#include "app/ParentConsole.h"

#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace duvelin {
namespace {

UINT originalOutputCodePage = 0;

// The prompt goes on with the code page it had; the program's texts are UTF-8 only while it writes.
void RestoreCodePage() {
    SetConsoleOutputCP(originalOutputCodePage);
}

bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

std::FILE* AutomaticErrorOutput() {
    if (Usable(GetStdHandle(STD_ERROR_HANDLE)))
        return stderr; // redirected to a file or a pipe, or a console already: that is where it belongs
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return stderr; // started without a console (a scheduler, Explorer): the log of automatic runs remains
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return stderr;
    // A stream of its own on the console handle, in binary mode: the runtime's stderr of a GUI program
    // has no descriptor to reopen, and a text-mode console stream would read the UTF-8 bytes as ANSI.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(console);
        return stderr;
    }
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (!stream) {
        _close(descriptor);
        return stderr;
    }
    SetStdHandle(STD_ERROR_HANDLE, console);
    originalOutputCodePage = GetConsoleOutputCP();
    if (originalOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreCodePage);
    return stream;
}

} // namespace duvelin
