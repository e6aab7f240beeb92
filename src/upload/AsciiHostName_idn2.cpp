#include "upload/AsciiHostName.h"
#include "upload/HttpErrorText.h"

#include <algorithm>
#include <cstdint>
#include <idn2.h>

namespace duvelin {

namespace {

Result<std::string> Lookup(const std::string& host, int flags) {
    uint8_t* converted = nullptr;
    const int result = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), &converted, flags);
    if (result != IDN2_OK)
        return HostNameFailure(host, result);
    std::string ascii = reinterpret_cast<const char*>(converted);
    idn2_free(converted);
    return ascii;
}

// Letters, digits, hyphens and dots: all a host name in DNS may hold, and nothing that could end the
// host part of an address ("/", ":", "@", "?", "#", a space).
bool IsLdhHostName(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '.';
    });
}

} // namespace

// The name is converted with the STD3 rules, which admit only letters, digits and hyphens after the
// mapping, so that a full-width "／", "：", "＠", "？", "＃" or an ideographic space cannot turn into a
// character that moves the request to another host or path. libidn2 2.3.3 drops such a character
// instead of refusing it ("a／b" would become "ab", another host), so the mapping without those rules
// must give the same name, and that name is checked once more for what DNS admits.
Result<std::string> AsciiHostName(const std::string& host) {
    if (IsAsciiHostName(host))
        return host;
    const int flags = IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL;
    Result<std::string> strict = Lookup(host, flags | IDN2_USE_STD3_ASCII_RULES);
    if (!strict.Ok())
        return strict;
    const Result<std::string> mapped = Lookup(host, flags);
    if (!mapped.Ok())
        return mapped;
    if (mapped.Value() != strict.Value() || !IsLdhHostName(strict.Value()))
        return HostNameFailure(host, IDN2_DISALLOWED);
    return strict;
}

} // namespace duvelin
