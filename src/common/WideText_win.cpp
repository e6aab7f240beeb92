#include "common/WideText_win.h"

#include <windows.h>

namespace duvelin {

std::wstring WideFromCodePage(std::string_view bytes, unsigned codePage) {
    if (bytes.empty())
        return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

std::string CodePageFromWide(std::wstring_view wide, unsigned codePage, unsigned long flags,
                             const char* fallback) {
    if (wide.empty())
        return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, fallback, nullptr);
    if (length <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), size, bytes.data(), length, fallback, nullptr);
    return bytes;
}

std::wstring Widen(std::string_view utf8) {
    return WideFromCodePage(utf8, CP_UTF8);
}

std::string Narrow(std::wstring_view wide) {
    return CodePageFromWide(wide, CP_UTF8);
}

} // namespace duvelin
