#pragma once

#include <cstdint>
#include <curl/curl.h>
#include <optional>

namespace duvelin {

// How many bytes the system has sent on a connected TCP socket so far, counted by the system itself
// (on Linux the bytes the peer acknowledged, on Windows the bytes sent out). It moves while a full send
// buffer drains over a slow line, when the program sees no event on the socket. Empty where the system
// cannot tell.
std::optional<std::uint64_t> SocketBytesSent(curl_socket_t socket);

} // namespace duvelin
