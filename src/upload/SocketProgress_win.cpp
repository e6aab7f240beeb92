#include "upload/SocketProgress.h"

#include <mstcpip.h>
#include <winsock2.h>

namespace duvelin {

std::optional<std::uint64_t> SocketBytesSent(curl_socket_t socket) {
    if (socket == CURL_SOCKET_BAD)
        return std::nullopt;
    // SIO_TCP_INFO exists from Windows 10 version 1703 on; before it (and under Wine) the call fails.
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned, nullptr,
                 nullptr) != 0 ||
        returned < sizeof info)
        return std::nullopt;
    return info.BytesOut;
}

} // namespace duvelin
