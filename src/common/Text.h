#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace duvelin {

// The shortest decimal form of `value`, with "-" before negative values.
std::string IntToText(std::int32_t value);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s);

// Text that should be UTF-8 (a path, the portal's answer), as UTF-8: valid UTF-8 as it is, otherwise
// every byte read as Latin-1. No byte is dropped and nothing becomes a replacement character.
std::string Utf8OrLatin1(std::string_view s);

// The byte with an ASCII capital letter in lower case and every other byte as it is, UTF-8 sequences
// included: the case rule of the names whose peers ignore ASCII case only (host names, registry keys,
// ODBC column names, Windows file names as the program compares them).
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are the same text when ASCII letters are compared without their case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace duvelin
