#include "upload/AsciiHostName.h"
#include "upload/HttpErrorText.h"

#include <windows.h>
#include <winnls.h>

namespace duvelin {

bool AsciiHostName(const std::string& host, std::string& ascii, std::string& error) {
    ascii = host;
    if (IsAsciiHostName(host))
        return true;
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host.data(),
                                               static_cast<int>(host.size()), nullptr, 0);
    if (wideLength <= 0) {
        error = HostNameErrorText(host, static_cast<int>(GetLastError()));
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host.data(), static_cast<int>(host.size()),
                        wide.data(), wideLength);
    const int asciiLength = IdnToAscii(0, wide.c_str(), wideLength, nullptr, 0);
    if (asciiLength <= 0) {
        error = HostNameErrorText(host, static_cast<int>(GetLastError()));
        return false;
    }
    std::wstring converted(static_cast<std::size_t>(asciiLength), L'\0');
    if (IdnToAscii(0, wide.c_str(), wideLength, converted.data(), asciiLength) <= 0) {
        error = HostNameErrorText(host, static_cast<int>(GetLastError()));
        return false;
    }
    ascii.assign(converted.begin(), converted.end()); // punycode: ASCII only
    return true;
}

} // namespace duvelin
