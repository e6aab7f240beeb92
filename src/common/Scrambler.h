#pragma once

#include <string>
#include <string_view>

namespace duvelin {

// XOR of `data` with `key` repeated as often as needed; byte i uses key byte i mod key length.
// Its own inverse. `key` must not be empty.
std::string Scramble(std::string_view data, std::string_view key);

// The build's fixed key (18 lower-case ASCII letters) from which each user's key is derived.
std::string_view CredentialKey();

// The stored form of a password: scrambled with the user key, itself Scramble(userName, CredentialKey).
// Applied to a stored password it gives the password back. `userName` must not be empty.
std::string ScramblePassword(std::string_view password, std::string_view userName);

} // namespace duvelin
