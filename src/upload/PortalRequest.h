#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace duvelin {

// The portal script on the user's own web site.
inline constexpr std::string_view PortalScriptPath = "/tivra/duvelin/index.php";
inline constexpr int PortalPort = 80;

// Where the requests of one login name go.
struct PortalTarget {
    std::string domainPart;  // everything after the first "@"; may be empty
    std::string siteAddress; // "http://www." + domain part, shown as the target
    std::string hostName;    // "www." + domain part, as typed
    int port = PortalPort;
    std::string path{PortalScriptPath};
};

// The target of `loginName`, or nothing when the name has no "@" or when its domain part is not a
// plain host name (only ASCII letters, digits, "-", "." and bytes from 0x80 up are allowed): anything
// else, such as a second "@", ":", "/", "?", a space or a control byte, could turn the request to
// another host or port or inject header lines, so such a name is refused like one without "@".
std::optional<PortalTarget> DerivePortalTarget(std::string_view loginName);

// The URL a request goes to, in the parts that the HTTP client hands to libcurl one by one: the scheme
// is always "http", and the port is left out when it is HTTP's own 80.
struct RequestUrl {
    std::string scheme;
    std::string host;
    std::string port; // decimal; empty for 80
    std::string path;

    // The host with ":" and the port when there is one: the Host header's value.
    std::string Authority() const;
};
RequestUrl RequestUrlFor(std::string_view host, int port, std::string_view path);

// The error text for a login name that DerivePortalTarget refuses.
std::string InvalidLoginMessage(std::string_view loginName);

// "AUTH_USER=" + encoded login name + "&AUTH_PW=" + encoded password + "&filename=+" + encoded path +
// "&content=": the whole body of an upload request up to the encoded file content.
std::string UploadBodyPrefix(std::string_view loginName, std::string_view password,
                             std::string_view filePath);

// The body of the test logon: empty path and the literal content "TEST".
std::string TestLogonBody(std::string_view loginName, std::string_view password);

// The reply text of one block of the response body: its first three bytes (fewer if it is shorter).
std::string ReplyTextOf(std::string_view block);

// The verdict on the reply text recorded after an exchange: accepted exactly when it is "OK!".
bool ReplyAccepted(std::string_view replyText);

} // namespace duvelin
