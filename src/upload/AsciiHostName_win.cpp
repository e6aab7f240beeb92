#include "upload/AsciiHostName.h"
#include "upload/HttpErrorText.h"

#include <windows.h>
#include <winnls.h>

namespace duvelin {

Result<std::string> AsciiHostName(const std::string& host) {
    if (IsAsciiHostName(host))
        return host;
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host.data(),
                                               static_cast<int>(host.size()), nullptr, 0);
    if (wideLength <= 0)
        return HostNameFailure(host, static_cast<int>(GetLastError()));
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host.data(), static_cast<int>(host.size()),
                        wide.data(), wideLength);
    const int asciiLength = IdnToAscii(0, wide.c_str(), wideLength, nullptr, 0);
    if (asciiLength <= 0)
        return HostNameFailure(host, static_cast<int>(GetLastError()));
    std::wstring converted(static_cast<std::size_t>(asciiLength), L'\0');
    if (IdnToAscii(0, wide.c_str(), wideLength, converted.data(), asciiLength) <= 0)
        return HostNameFailure(host, static_cast<int>(GetLastError()));
    return std::string(converted.begin(), converted.end()); // punycode: ASCII only
}

} // namespace duvelin
