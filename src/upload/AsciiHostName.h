#pragma once

#include "common/Status.h"

#include <string>

namespace duvelin {

// The host name as libcurl should get it: a name outside ASCII (UTF-8) in its IDNA (punycode) form,
// the only form DNS and the Host header know. libcurl would convert it itself, but only under a UTF-8
// locale and only where it was built with an IDN library. A failure, with the IDN library's or the
// system's code and the text the log shows, when the name cannot be converted. One implementation per
// platform: libidn2, Windows' IdnToAscii, or none.
Result<std::string> AsciiHostName(const std::string& host);

// True when the name holds only ASCII bytes, which need no conversion.
bool IsAsciiHostName(const std::string& host);

} // namespace duvelin
