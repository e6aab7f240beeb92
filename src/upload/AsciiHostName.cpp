#include "upload/AsciiHostName.h"

#include <algorithm>

namespace duvelin {

bool IsAsciiHostName(const std::string& host) {
    return std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

#ifdef DUVELIN_HOST_NAMES_AS_TYPED
// Without an IDN library the name goes to libcurl as it is.
Result<std::string> AsciiHostName(const std::string& host) {
    return host;
}
#endif

} // namespace duvelin
