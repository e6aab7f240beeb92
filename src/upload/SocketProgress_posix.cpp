/*
 * Asks the Linux kernel for a TCP socket's statistics and hands back the count of acknowledged
 * bytes; built for other systems, it gives no value.
 */
#include "upload/SocketProgress.h"

#ifdef __linux__
#include <cstddef>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace duvelin {

std::optional<std::uint64_t> SocketBytesSent(curl_socket_t socket) {
#ifdef __linux__
    if (socket == CURL_SOCKET_BAD)
        return std::nullopt;
    tcp_info info{};
    // getsockopt overwrites this with the number of bytes it filled in, which the length check
    // below relies on.
    socklen_t size = sizeof info;
    // Kernels before 4.1 give a shorter structure without the count.
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return std::nullopt;
    return info.tcpi_bytes_acked;
#else
    (void)socket;
    return std::nullopt;
#endif
}

} // namespace duvelin
