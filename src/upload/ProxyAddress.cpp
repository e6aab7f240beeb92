#include "upload/ProxyAddress.h"

#include "upload/CurlHandles.h"

namespace duvelin {
namespace {

// The address parsed; any scheme is accepted (a proxy may be socks5://), a missing one is http.
CurlUrlPtr Parse(std::string_view address) {
    CurlUrlPtr url(curl_url());
    if (!url)
        return nullptr;
    std::string text(address);
    if (text.find("://") == std::string::npos)
        text = "http://" + text;
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return nullptr;
    return url;
}

// One part of the parsed address as written; nothing when it is absent.
std::optional<std::string> Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

// The whole address without user, password and login options. libcurl writes an empty path as "/";
// the slash is left off again where the address had none, so "proxy:3128" stays as it was set up.
std::optional<std::string> WithoutLogin(CURLU* url, std::string_view original) {
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS}) {
        if (curl_url_set(url, part, nullptr, 0) != CURLUE_OK)
            return std::nullopt;
    }
    std::optional<std::string> whole = Part(url, CURLUPART_URL);
    if (whole && whole->ends_with('/') && !original.ends_with('/') && Part(url, CURLUPART_PATH) == "/" &&
        !Part(url, CURLUPART_QUERY) && !Part(url, CURLUPART_FRAGMENT))
        whole->pop_back();
    return whole;
}

} // namespace

std::string AddressForLog(std::string_view address, bool withoutQuery) {
    CurlUrlPtr url = Parse(address);
    if (!url)
        return UnreadableAddressText;
    if (withoutQuery && (curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
                         curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK))
        return UnreadableAddressText;
    return WithoutLogin(url.get(), address).value_or(UnreadableAddressText);
}

std::optional<std::string> AddressHost(std::string_view address) {
    CurlUrlPtr url = Parse(address);
    return url ? Part(url.get(), CURLUPART_HOST) : std::nullopt;
}

std::string RouteNote(const ProxyRoute& route) {
    if (route.proxy.empty())
        return "Verbindung direkt, ohne Proxy-Server (" + route.origin + ").";
    return "Verbindung über den Proxy-Server " + AddressForLog(route.proxy) + " (" + route.origin + ").";
}

std::optional<ProxyLogin> SplitProxyLogin(std::string_view proxyUrl) {
    CurlUrlPtr url = Parse(proxyUrl);
    if (!url)
        return std::nullopt;
    ProxyLogin login;
    if (std::optional<std::string> user = Part(url.get(), CURLUPART_USER)) {
        login.user = std::move(*user);
        login.password = Part(url.get(), CURLUPART_PASSWORD).value_or("");
        login.hasLogin = true;
    }
    std::optional<std::string> address = WithoutLogin(url.get(), proxyUrl);
    if (!address)
        return std::nullopt;
    login.address = std::move(*address);
    return login;
}

} // namespace duvelin
