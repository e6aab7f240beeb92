#include "upload/SocketProgress.h"

#include <mstcpip.h>
#include <winsock2.h>

namespace duvelin {

namespace {

// SIO_TCP_INFO and the first version of its answer, as Windows 10 version 1703 defines them. The
// headers declare them only for builds that target that version; the program also runs on older
// ones, where the call fails.
constexpr DWORD TcpInfoControl = _WSAIORW(IOC_VENDOR, 39);
struct TcpInfoV0 {
    int State;
    ULONG Mss;
    ULONG64 ConnectionTimeMs;
    BOOLEAN TimestampsEnabled;
    ULONG RttUs;
    ULONG MinRttUs;
    ULONG BytesInFlight;
    ULONG Cwnd;
    ULONG SndWnd;
    ULONG RcvWnd;
    ULONG RcvBuf;
    ULONG64 BytesOut;
    ULONG64 BytesIn;
    ULONG BytesReordered;
    ULONG BytesRetrans;
    ULONG FastRetrans;
    ULONG DupAcksIn;
    ULONG TimeoutEpisodes;
    UCHAR SynRetrans;
};

} // namespace

std::optional<std::uint64_t> SocketBytesSent(curl_socket_t socket) {
    if (socket == CURL_SOCKET_BAD)
        return std::nullopt;
    DWORD version = 0;
    TcpInfoV0 info{};
    DWORD returned = 0;
    if (WSAIoctl(socket, TcpInfoControl, &version, sizeof version, &info, sizeof info, &returned, nullptr,
                 nullptr) != 0 ||
        returned < sizeof info)
        return std::nullopt;
    return info.BytesOut;
}

} // namespace duvelin
