#include "upload/SystemProxy.h"

#include <cstdlib>

namespace duvelin {

ProxyRoute SystemProxyFor(const std::string&, const std::string& host) {
    return ProxyFromEnvironment([](const char* name) { return std::getenv(name); }, host);
}

} // namespace duvelin
