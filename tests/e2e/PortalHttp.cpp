/*
 * Blocking sockets carry one request per connection here: a listener yields a client descriptor,
 * the request is read into a string, and the answer ends with the descriptor closed. The functions
 * keep no state between calls, so the caller passes descriptors along and sets the order. Failures
 * in setup, accepting or file writing end the process through Fail, while a failed recv or send
 * only cuts that one exchange short.
 */
#include "PortalHttp.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace portal {

void Fail(const std::string& message) {
    std::cerr << ProgramName << ": " << message << '\n';
    std::exit(2);
}

void ForEachOption(int argc, char** argv, int first,
                   const std::function<void(const std::string& option, const std::string& value)>& take) {
    // With first 2 and argc 5, the pair at 2 and 3 is taken before index 4 fails for lack of a
    // value.
    for (int i = first; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            Fail(option + " needs a value");
        take(option, argv[i + 1]);
    }
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
    // The temporary file lies in the same folder as the target, so the rename stays within one
    // file system and replaces the target in one step.
    const std::string temp = path + ".part";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush())
            Fail("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        Fail("cannot rename " + temp + ": " + std::strerror(errno));
}

std::optional<std::size_t> ContentLength(std::string_view head) {
    // The leading CR LF ties the match to the start of a header line, so "X-Content-Length:" does
    // not count.
    static constexpr std::string_view Name = "\r\ncontent-length:";
    std::string lower(head);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find(Name);
    if (at == std::string::npos)
        return std::nullopt;
    // Parsing skips blanks and stops at the CR: " 42\r\n" gives 42, and a value without digits
    // gives 0.
    return std::strtoull(lower.c_str() + at + Name.size(), nullptr, 10);
}

std::string ReadRequest(int fd, BodyRead body) {
    std::string data;
    char buffer[65536];
    std::optional<std::size_t> total;
    for (;;) {
        if (!total) {
            // Searching all of the data again finds an empty line split across two reads.
            const std::size_t headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // The two extra bytes keep the CR LF that closes the last header line.
                std::size_t length = ContentLength(std::string_view(data).substr(0, headEnd + 2)).value_or(0);
                if (body == BodyRead::Half)
                    length /= 2;
                // With headEnd 100 and a Content-Length of 51, Half gives 100 + 4 + 25 = 129.
                total = headEnd + 4 + length;
            }
        }
        if (total && data.size() >= *total)
            return data;
        if (total && body == BodyRead::Discard) {
            // This cannot wrap below zero, since the check above returned if enough data was
            // there.
            std::size_t left = *total - data.size();
            while (left > 0) {
                const ssize_t n = ::recv(fd, buffer, std::min(left, sizeof buffer), 0);
                if (n <= 0)
                    break;
                left -= std::size_t(n);
            }
            return data;
        }
        // Half a body must end where it ends: the rest stays unread when the connection is reset.
        const std::size_t want =
            total && body == BodyRead::Half ? std::min(sizeof buffer, *total - data.size()) : sizeof buffer;
        const ssize_t n = ::recv(fd, buffer, want, 0);
        // Zero means the peer closed; a negative result includes the receive timeout set in
        // AcceptClient.
        if (n <= 0)
            return data;
        data.append(buffer, std::size_t(n));
    }
}

void SendAll(int fd, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, a peer that has gone away would raise SIGPIPE and by default end
        // the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

std::string Response200(std::string_view contentType, std::string_view length, std::string_view body) {
    std::string response = "HTTP/1.1 200 OK\r\nContent-Type: ";
    response += contentType;
    response += "\r\nContent-Length: ";
    response += length;
    response += "\r\nConnection: close\r\n\r\n";
    response += body;
    return response;
}

int Listen(const std::string& address, int port, const std::string& readyFile) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        Fail(std::string("socket: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        Fail("not an IPv4 address: " + address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        Fail("bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno));
    if (::listen(listener, 16) != 0)
        Fail(std::string("listen: ") + std::strerror(errno));
    // Written last, so whoever waits for this file can connect at once, even before the first
    // accept.
    WriteFileAtomically(readyFile, std::to_string(port) + "\n");
    return listener;
}

int AcceptClient(int listener) {
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            Fail(std::string("accept: ") + std::strerror(errno));
        }
        // The limit applies to each recv call, not to the whole request.
        const timeval timeout{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return client;
    }
}

void RecordRequest(const std::string& folder, std::size_t number, const std::string& request) {
    char name[32];
    // Three digits are a minimum: 7 gives 007, 1000 stays 1000.
    std::snprintf(name, sizeof name, "/request-%03zu.http", number);
    WriteFileAtomically(folder + name, request);
}

void AnswerAndClose(int fd, std::string_view bytes) {
    SendAll(fd, bytes);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

} // namespace portal
