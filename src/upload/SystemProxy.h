#pragma once

#include "upload/ProxyRules.h"

#include <string>

namespace duvelin {

// The route the system's own settings give for a request to `url` (an http URL on `host`): on Windows
// the current user's Internet settings through WinHTTP, with automatic detection and a configuration
// script where they are turned on; elsewhere the proxy variables of the environment. The program has
// no proxy setting of its own.
ProxyRoute SystemProxyFor(const std::string& url, const std::string& host);

} // namespace duvelin
