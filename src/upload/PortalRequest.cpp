/*
 * Builds the texts of a portal request from a login name: where it goes, what its body holds, and
 * how the first bytes of the answer are judged. DerivePortalTarget decides whether the name gives
 * a usable host. The body builders share CredentialParameters, so an upload and a test logon send
 * the login the same way.
 */
#include "upload/PortalRequest.h"

#include "common/UrlEncode.h"

#include <algorithm>

namespace duvelin {

namespace {

bool IsHostNameByte(unsigned char byte) {
    return UrlKeeps(byte) || byte == '-' || byte == '.' || byte >= 0x80;
}

std::string CredentialParameters(std::string_view loginName, std::string_view password) {
    return "AUTH_USER=" + UrlEncode(loginName) + "&AUTH_PW=" + UrlEncode(password);
}

} // namespace

std::optional<PortalTarget> DerivePortalTarget(std::string_view loginName) {
    auto at = loginName.find('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view domain = loginName.substr(at + 1);
    if (!std::all_of(domain.begin(), domain.end(),
                     [](char c) { return IsHostNameByte(static_cast<unsigned char>(c)); }))
        return std::nullopt;

    PortalTarget target;
    target.domainPart = std::string(domain);
    target.siteAddress = "http://www." + target.domainPart;
    target.hostName = "www." + target.domainPart;
    return target;
}

RequestUrl RequestUrlFor(std::string_view host, int port, std::string_view path) {
    return {"http", std::string(host), port == 80 ? std::string() : std::to_string(port), std::string(path)};
}

std::string RequestUrl::Authority() const {
    return port.empty() ? host : host + ":" + port;
}

std::string InvalidLoginMessage(std::string_view loginName) {
    return "Der Benutzername " + std::string(loginName) +
           " ist ungültig! Bitte prüfen Sie den Text nach dem @-Zeichen";
}

std::string UploadBodyPrefix(std::string_view loginName, std::string_view password,
                             std::string_view filePath) {
    // The "+" stands outside UrlEncode: in a form body it means a space before the path.
    return CredentialParameters(loginName, password) + "&filename=+" + UrlEncode(filePath) + "&content=";
}

std::string TestLogonBody(std::string_view loginName, std::string_view password) {
    return CredentialParameters(loginName, password) + "&filename=+&content=TEST";
}

std::string ReplyTextOf(std::string_view block) {
    // substr cuts a shorter block without throwing, so an empty block gives an empty text, which
    // ReplyAccepted refuses.
    return std::string(block.substr(0, 3));
}

bool ReplyAccepted(std::string_view replyText) {
    return replyText == "OK!";
}

} // namespace duvelin
