#pragma once

#include "common/Status.h"

#include <string>

namespace duvelin {

// The host name as libcurl should get it: a name outside ASCII (UTF-8) in its IDNA (punycode) form,
// the only form DNS and the Host header know. libcurl would convert it itself, but only under a UTF-8
// locale and only where it was built with an IDN library. A failure, with the IDN library's code and
// the text the log shows, when the name cannot be converted. libidn2 (UTS #46, nontransitional) on
// every platform, so that the Linux and the Windows program reach the same host; a Linux build without
// it passes names as typed.
Result<std::string> AsciiHostName(const std::string& host);

// True when the name holds only ASCII bytes, which need no conversion.
bool IsAsciiHostName(const std::string& host);

} // namespace duvelin
