#include "common/Scrambler.h"

#include "common/BuildConfig.h"

#include <cassert>

namespace duvelin {

std::string Scramble(std::string_view data, std::string_view key) {
    assert(!key.empty());
    std::string result(data.size(), '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        result[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^
                                      static_cast<unsigned char>(key[i % key.size()]));
    }
    return result;
}

std::string_view CredentialKey() {
    static constexpr std::string_view key = DUVELIN_CREDENTIAL_KEY;
    static_assert(key.size() == 18, "the credential key has 18 letters");
    return key;
}

std::string ScramblePassword(std::string_view password, std::string_view userName) {
    return Scramble(password, Scramble(userName, CredentialKey()));
}

} // namespace duvelin
