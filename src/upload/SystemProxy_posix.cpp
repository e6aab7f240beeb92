/*
 * Leaves the choice of route to ProxyFromEnvironment, which gets getenv as its lookup; the URL
 * plays no part.
 */
#include "upload/SystemProxy.h"

#include <cstdlib>

namespace duvelin {

ProxyRoute SystemProxyFor(const std::string&, const std::string& host) {
    return ProxyFromEnvironment([](const char* name) { return std::getenv(name); }, host);
}

std::string SystemProxySource() {
    return "Umgebungsvariablen http_proxy, HTTP_PROXY und all_proxy";
}

} // namespace duvelin
