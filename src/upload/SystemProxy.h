#pragma once

#include "upload/ProxyRules.h"

#include <string>

namespace duvelin {

// The route the system's own settings give for a request to `url` (an http URL on `host`): on Windows
// the current user's Internet settings through WinHTTP, with automatic detection and a configuration
// script where they are turned on; elsewhere the proxy variables of the environment. The program has
// no proxy setting of its own. May take seconds (a script is fetched and run; WinHTTP's timeouts bound
// each step), so the HTTP client calls it on a thread of its own; it is safe to call from any thread.
ProxyRoute SystemProxyFor(const std::string& url, const std::string& host);

// Where SystemProxyFor looks, in German, for the log of an exchange that ends while it still looks:
// the configuration script's address (without login or query), automatic detection, or the settings.
// Quick: it only reads the settings.
std::string SystemProxySource();

// How long WinHTTP may take for each step of fetching a configuration script or detecting one:
// resolving, connecting, sending and receiving.
inline constexpr int ProxyLookupStepTimeoutMs = 5000;

} // namespace duvelin
