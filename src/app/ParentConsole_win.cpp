#include "app/ParentConsole.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace duvelin {
namespace {

UINT originalOutputCodePage = 0;

// The prompt goes on with the code page it had; the program's texts are UTF-8 only while it writes.
void RestoreCodePage() {
    if (originalOutputCodePage != 0)
        SetConsoleOutputCP(originalOutputCodePage);
}

bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

void ConnectErrorOutputToParentConsole() {
    if (Usable(GetStdHandle(STD_ERROR_HANDLE)))
        return; // redirected to a file, a pipe or a console already: that is where it belongs
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started without a console (a scheduler, Explorer): the log of automatic runs remains
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return;
    SetStdHandle(STD_ERROR_HANDLE, console);
    FILE* stream = nullptr;
    if (_wfreopen_s(&stream, L"CONOUT$", L"w", stderr) != 0)
        return;
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    originalOutputCodePage = GetConsoleOutputCP();
    if (originalOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreCodePage);
    else
        originalOutputCodePage = 0;
}

} // namespace duvelin
