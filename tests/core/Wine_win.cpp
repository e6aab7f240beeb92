#include "Wine.h"

#include <windows.h>

namespace duvelin {

std::optional<std::string> WineVersion() {
    // Wine's ntdll exports wine_get_version; no Windows ntdll has it.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll)
        return std::nullopt;
    using GetVersion = const char*(__cdecl*)();
    auto getVersion =
        reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    if (!getVersion)
        return std::nullopt;
    const char* version = getVersion();
    return std::string(version ? version : "");
}

} // namespace duvelin
