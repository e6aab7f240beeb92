#pragma once

#include "upload/ProxyRules.h"

#include <optional>
#include <string>
#include <string_view>

namespace duvelin {

// What the log shows in place of an address that libcurl's URL parser cannot take apart: such an
// address may hold a password in a place the parser does not find.
inline constexpr const char* UnreadableAddressText = "<Adresse nicht lesbar>";

// A proxy or configuration-script address for the screen and the log: taken apart by libcurl's URL
// parser and put together without user, password and login options; with `withoutQuery` also without
// query and fragment (a script's address may carry a token there). An address without a scheme is
// read as http. UnreadableAddressText when the parser refuses the address.
std::string AddressForLog(std::string_view address, bool withoutQuery = false);

// The host name of an address as libcurl's URL parser reads it; nothing when it refuses the address.
std::optional<std::string> AddressHost(std::string_view address);

// The words the log adds to a failed exchange so that a blocked or missing proxy shows: the proxy and
// its origin, or that the connection was direct and why. Credentials in the proxy are left out.
std::string RouteNote(const ProxyRoute& route);

// A proxy URL taken apart for libcurl: the address without credentials, and the user and password it
// carried, percent-escapes kept: libcurl decodes CURLOPT_PROXYUSERNAME and CURLOPT_PROXYPASSWORD
// itself, so decoding them here as well would turn "%2541" into "A". Nothing when the parser refuses
// the address.
struct ProxyLogin {
    std::string address;
    std::string user;
    std::string password;
    bool hasLogin = false; // the address named a user, possibly with an empty password
};
std::optional<ProxyLogin> SplitProxyLogin(std::string_view proxyUrl);

} // namespace duvelin
