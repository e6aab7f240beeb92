#include "upload/AsciiHostName.h"
#include "upload/HttpErrorText.h"

#include <cstdint>
#include <idn2.h>

namespace duvelin {

Result<std::string> AsciiHostName(const std::string& host) {
    if (IsAsciiHostName(host))
        return host;
    uint8_t* converted = nullptr;
    int result = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), &converted,
                                IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (result != IDN2_OK)
        return HostNameFailure(host, result);
    std::string ascii = reinterpret_cast<const char*>(converted);
    idn2_free(converted);
    return ascii;
}

} // namespace duvelin
