#include "upload/AsciiHostName.h"
#include "upload/HttpErrorText.h"

#include <cstdint>
#include <idn2.h>

namespace duvelin {

bool AsciiHostName(const std::string& host, std::string& ascii, std::string& error) {
    ascii = host;
    if (IsAsciiHostName(host))
        return true;
    uint8_t* converted = nullptr;
    int result = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), &converted,
                                IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (result != IDN2_OK) {
        error = HostNameErrorText(host, result);
        return false;
    }
    ascii = reinterpret_cast<const char*>(converted);
    idn2_free(converted);
    return true;
}

} // namespace duvelin
