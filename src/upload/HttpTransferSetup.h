#pragma once

#include <curl/curl.h>
#include <functional>

namespace duvelin {

// Adds libcurl options to each transfer of an HTTP client before it starts; a code other than
// CURLE_OK fails the start with that code's text. Whoever creates the client may hand one in (the
// tests send the connections to a loopback server with CURLOPT_CONNECT_TO); the program hands in none.
using HttpTransferSetup = std::function<CURLcode(CURL* easy)>;

} // namespace duvelin
