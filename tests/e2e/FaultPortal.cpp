// A portal that misbehaves on purpose, for the fault cases of the end-to-end tests:
//
//   duvelin-fault-portal --record DIR --ready FILE [--faults F1,F2,...] [--watch PIDFILE --every N]
//
// Listens on 127.0.0.1:80 and takes the requests one after the other. Request k gets behaviour Fk
// (past the end of the list: ok):
//   ok         reads the whole request and answers 200 with the body "OK!"
//   reset      reads the head and half the body, then resets the connection (RST)
//   junk       reads the whole request and answers bytes that are no HTTP response at all
//   junk-body  reads the whole request and answers 200 with a body of binary junk (NUL bytes too)
// What arrived of each request is stored as DIR/request-001.http, -002, ... before the behaviour's
// answer, so a client that has its answer finds the request on disk. FILE is written once the socket
// listens.
//
// With --watch, at the first and at every N-th request the portal reads the process id written in PIDFILE and
// appends
// "<request number> <resident KiB> <open file handles>" of that process to DIR/../samples: the state
// of the client measured at fixed points of its run, without a timer.
//
// Plain POSIX and the standard library only.

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "duvelin-fault-portal: " << message << '\n';
    std::exit(2);
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out.flush())
            Fail("cannot write " + temp);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
        Fail("cannot rename " + temp + ": " + std::strerror(errno));
}

std::optional<std::size_t> ContentLength(std::string_view head) {
    static constexpr std::string_view Name = "\r\ncontent-length:";
    std::string lower(head);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find(Name);
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtoull(lower.c_str() + at + Name.size(), nullptr, 10);
}

// Reads the head, then body bytes until `share` of the Content-Length has arrived (1: all of it).
// A peer that stops early leaves what it sent.
std::string ReadRequest(int fd, double share) {
    std::string data;
    char buffer[65536];
    std::optional<std::size_t> total;
    for (;;) {
        if (!total) {
            const std::size_t headEnd = data.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::size_t body =
                    ContentLength(std::string_view(data).substr(0, headEnd + 2)).value_or(0);
                total = headEnd + 4 + std::size_t(double(body) * share);
            }
        }
        if (total && data.size() >= *total)
            return data;
        const std::size_t want = total ? std::min(sizeof buffer, *total - data.size()) : sizeof buffer;
        const ssize_t n = ::recv(fd, buffer, want, 0);
        if (n <= 0)
            return data;
        data.append(buffer, std::size_t(n));
    }
}

void SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += std::size_t(n);
    }
}

std::string Response(const std::string& body, const std::string& length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + length +
           "\r\nConnection: close\r\n\r\n" + body;
}

std::string JunkBytes(std::size_t size) {
    std::string junk;
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        junk += char(state & 0xFF);
    }
    junk[0] = '\0'; // never "OK!" by chance
    return junk;
}

// "<resident KiB> <open file handles>" of the process whose id is in `pidFile`.
std::string ProcessState(const std::string& pidFile) {
    std::ifstream pidIn(pidFile);
    std::string pid;
    if (!(pidIn >> pid))
        return "? ?";
    std::ifstream status("/proc/" + pid + "/status");
    std::string line, rss = "?";
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            fields >> rss;
        }
    }
    int handles = 0;
    if (DIR* dir = ::opendir(("/proc/" + pid + "/fd").c_str())) {
        while (const dirent* entry = ::readdir(dir))
            handles += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return rss + " " + std::to_string(handles);
}

} // namespace

int main(int argc, char** argv) {
    std::string record, ready, watch;
    std::vector<std::string> faults;
    int every = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            Fail(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--record") {
            record = value;
        } else if (option == "--ready") {
            ready = value;
        } else if (option == "--faults") {
            std::istringstream list(value);
            for (std::string fault; std::getline(list, fault, ',');)
                faults.push_back(fault);
        } else if (option == "--watch") {
            watch = value;
        } else if (option == "--every") {
            every = std::atoi(value.c_str());
        } else {
            Fail("unknown option " + option);
        }
    }
    if (record.empty() || ready.empty())
        Fail("--record and --ready are needed");
    for (const std::string& fault : faults) {
        if (fault != "ok" && fault != "reset" && fault != "junk" && fault != "junk-body")
            Fail("unknown behaviour " + fault);
    }

    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        Fail(std::string("socket: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(80);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        Fail(std::string("bind 127.0.0.1:80: ") + std::strerror(errno));
    if (::listen(listener, 16) != 0)
        Fail(std::string("listen: ") + std::strerror(errno));
    WriteFileAtomically(ready, "80\n");

    for (std::size_t count = 1;; ++count) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            Fail(std::string("accept: ") + std::strerror(errno));
        }
        // A client that stalls must not keep the next one waiting for ever.
        const timeval timeout{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const std::string fault = count <= faults.size() ? faults[count - 1] : "ok";

        const std::string request = ReadRequest(client, fault == "reset" ? 0.5 : 1.0);
        char name[32];
        std::snprintf(name, sizeof name, "/request-%03zu.http", count);
        WriteFileAtomically(record + name, request);
        if (!watch.empty() && every > 0 && (count == 1 || count % std::size_t(every) == 0)) {
            std::ofstream samples(record + "/../samples", std::ios::app);
            samples << count << ' ' << ProcessState(watch) << '\n';
        }

        if (fault == "reset") {
            const linger abort{1, 0}; // close at once with RST, whatever is still unread
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::close(client);
            continue;
        }
        if (fault == "junk")
            SendAll(client, JunkBytes(700));
        else if (fault == "junk-body")
            SendAll(client, Response(JunkBytes(2000), "2000"));
        else
            SendAll(client, Response("OK!", "3"));
        ::shutdown(client, SHUT_WR);
        ::close(client);
    }
}
