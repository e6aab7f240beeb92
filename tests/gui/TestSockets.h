#pragma once

// The few socket calls the loopback test servers use, under one name on POSIX and Windows.
#ifdef _WIN32
#include <cstdint>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace duvelin::test_sockets {
using Socket = std::intptr_t;
using Length = int;
inline constexpr int ShutBoth = SD_BOTH;
// A thread blocked in accept wakes when the listening socket is closed; shutting it down does nothing.
inline constexpr bool OnlyClosingEndsAccept = true;

inline void Startup() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
inline Socket OpenStream() {
    return static_cast<Socket>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
}
inline Socket Accept(Socket listener) {
    return static_cast<Socket>(::accept(static_cast<SOCKET>(listener), nullptr, nullptr));
}
inline int Close(Socket s) {
    return ::closesocket(static_cast<SOCKET>(s));
}
inline int Poll(pollfd* fds, unsigned count, int timeout) {
    return ::WSAPoll(fds, count, timeout);
}
inline long long Receive(Socket s, char* buffer, std::size_t size) {
    return ::recv(static_cast<SOCKET>(s), buffer, static_cast<int>(size), 0);
}
inline long long SendBytes(Socket s, const char* data, std::size_t size) {
    return ::send(static_cast<SOCKET>(s), data, static_cast<int>(size), 0);
}
inline SOCKET Native(Socket s) {
    return static_cast<SOCKET>(s);
}
} // namespace duvelin::test_sockets
#else
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace duvelin::test_sockets {
using Socket = std::intptr_t;
using Length = socklen_t;
inline constexpr int ShutBoth = SHUT_RDWR;
// Shutting the listening socket down wakes a thread blocked in accept.
inline constexpr bool OnlyClosingEndsAccept = false;

inline void Startup() {}
inline int Native(Socket s) {
    return static_cast<int>(s);
}
inline Socket OpenStream() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
inline Socket Accept(Socket listener) {
    return ::accept4(Native(listener), nullptr, nullptr, SOCK_CLOEXEC);
}
inline int Close(Socket s) {
    return ::close(Native(s));
}
inline int Poll(pollfd* fds, unsigned count, int timeout) {
    return ::poll(fds, count, timeout);
}
inline long long Receive(Socket s, char* buffer, std::size_t size) {
    return ::recv(Native(s), buffer, size, 0);
}
inline long long SendBytes(Socket s, const char* data, std::size_t size) {
    return ::send(Native(s), data, size, MSG_NOSIGNAL);
}
} // namespace duvelin::test_sockets
#endif
