#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace duvelin {

// Percent-encoding of a request value, byte by byte: ASCII letters and digits stay, every other byte
// becomes "%" and two upper-case hex digits (a space is "%20", never "+").
std::string UrlEncode(std::string_view value);

// Whether `byte` passes UrlEncode unchanged; every other byte takes three characters.
constexpr bool UrlKeeps(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// Writes the three characters "%XY" for `byte` to `out`.
constexpr void UrlEscapeTo(unsigned char byte, char* out) {
    out[0] = '%';
    out[1] = "0123456789ABCDEF"[byte >> 4];
    out[2] = "0123456789ABCDEF"[byte & 0x0F];
}

} // namespace duvelin
