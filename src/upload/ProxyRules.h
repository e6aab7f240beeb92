#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace duvelin {

// How one request reaches the portal: through a proxy server or directly, and which setting said so.
struct ProxyRoute {
    std::string proxy;  // the proxy as libcurl takes it ("http://host:port"); empty: a direct connection
    std::string origin; // the setting the choice comes from, in German, for the log

    friend bool operator==(const ProxyRoute&, const ProxyRoute&) = default;
};

// A proxy value as written in a setting ("host:port", "http://host:port/", with or without
// credentials) as libcurl's proxy URL: an address without a scheme is an HTTP proxy. Empty stays empty.
std::string ProxyUrl(std::string_view value);

// True when `host` is excluded from the proxy by a no_proxy list as libcurl reads it: names separated by
// commas or blanks; "*" alone excludes every host; a name excludes itself and every host below it
// ("example.com" and ".example.com" both exclude "www.example.com"); letters compared without case.
bool NoProxyExcludes(std::string_view host, std::string_view noProxyList);

// The route of the proxy variables, read through `lookup` (getenv): http_proxy, then HTTP_PROXY, then
// all_proxy and ALL_PROXY give the proxy; no_proxy, or else NO_PROXY, the hosts that go direct.
using EnvironmentLookup = std::function<const char*(const char* name)>;
ProxyRoute ProxyFromEnvironment(const EnvironmentLookup& lookup, std::string_view host);

// The proxy for HTTP in a Windows proxy list, as Internet settings and proxy scripts give it: entries
// separated by ";" or blanks, each "host:port" (for every scheme) or "scheme=host:port"; the first entry
// for "http" or for every scheme wins. Empty when there is none.
std::string HttpProxyFromWindowsList(std::string_view list);

// True when `host` matches Windows' proxy exception list ("ProxyOverride"): entries separated by ";",
// "," or blanks, "*" standing for any text, letters compared without case, an optional "http://"
// before an entry; "<local>" matches every host name without a dot.
bool WindowsBypassExcludes(std::string_view host, std::string_view bypassList);

} // namespace duvelin
