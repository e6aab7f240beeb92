#include "common/Shell.h"
#include "common/WideText_win.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

namespace duvelin {
namespace {

bool IsWindowsNT() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info))
        return true;
#pragma GCC diagnostic pop
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

} // namespace

std::uintptr_t SystemShellOpen(const std::string& utf8Target) {
    std::wstring wide = Widen(utf8Target);
    HINSTANCE result;
    if (IsWindowsNT()) {
        result = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } else {
        std::string ansi = CodePageFromWide(wide, CP_ACP);
        result = ShellExecuteA(nullptr, "open", ansi.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    return reinterpret_cast<std::uintptr_t>(result);
}

} // namespace duvelin
