#include "LoopbackServer.h"

#include "TestSockets.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <thread>

namespace duvelin {

using namespace test_sockets;

namespace {

// The port stays 0 in the address, so the system picks a free one, and getsockname reads it back
// into `port`. The socket is bound but not yet listening, and the caller must close it.
Socket BoundLoopbackSocket(int& port) {
    Startup();
    Socket fd = OpenStream();
    if (fd < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Length size = sizeof address;
    if (bind(Native(fd), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(Native(fd), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        Close(fd);
        throw std::runtime_error("bind failed");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The line break at the front of `name` ties the match to the start of a header line. stoull skips
// the space and stops at the line's end, so "Content-Length: 5" gives 5; without the header the
// body counts as empty.
std::size_t ContentLength(std::string_view header) {
    constexpr std::string_view name = "\r\ncontent-length:";
    std::string lower(header);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto at = lower.find(name);
    if (at == std::string::npos)
        return 0;
    return std::stoull(lower.substr(at + name.size()));
}

} // namespace

const std::string& LoopbackServer::Connection::ReadRequest() {
    return ReadRequestSlowly(65536, std::chrono::milliseconds(0));
}

// Takes at most `bytes` per receive and pauses before each one except the first. If the client
// closes or the receive fails early, the incomplete request is returned as it is.
const std::string& LoopbackServer::Connection::ReadRequestSlowly(std::size_t bytes,
                                                                 std::chrono::milliseconds pause) {
    std::string& data = record.request;
    std::size_t headerEnd = std::string::npos;
    std::size_t total = std::string::npos;
    char buffer[65536];
    const std::size_t take = std::min(bytes, sizeof buffer);
    while (total == std::string::npos || data.size() < total) {
        if (pause.count() > 0 && !data.empty())
            std::this_thread::sleep_for(pause);
        long long count = Receive(socket_, buffer, take);
        if (count <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(count));
        if (headerEnd == std::string::npos) {
            // Searched from the start each time, because the blank line can arrive split over two
            // receives.
            headerEnd = data.find("\r\n\r\n");
            // With the blank line found at 40 and a length of 5, the total is 40 + 4 + 5 = 49. The
            // header is passed with its last line break, which ends the number there.
            if (headerEnd != std::string::npos)
                total = headerEnd + 4 + ContentLength(std::string_view(data).substr(0, headerEnd + 2));
        }
    }
    // Bytes beyond the announced body belong to whatever the client sent next.
    if (total != std::string::npos && data.size() > total) {
        record.afterRequest = data.substr(total);
        data.resize(total);
    }
    return data;
}

void LoopbackServer::Connection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        long long count = SendBytes(socket_, bytes.data(), bytes.size());
        if (count <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void LoopbackServer::Connection::Trickle(std::string_view bytes, std::chrono::milliseconds pause) {
    for (char byte : bytes) {
        if (SendBytes(socket_, &byte, 1) != 1)
            return;
        // The pause ends early when the client closes the connection.
        pollfd closed{Native(socket_), POLLIN, 0};
        // Data from the client also ends the pause; it is thrown away and the next byte goes out
        // at once.
        if (Poll(&closed, 1, static_cast<int>(pause.count())) > 0) {
            char ignored[256];
            if (Receive(socket_, ignored, sizeof ignored) <= 0)
                return;
        }
    }
}

// Releases are counted, so one given before the script gets here is not lost. Stopping ends the
// wait without using one up.
void LoopbackServer::Connection::WaitForRelease() {
    std::unique_lock lock(server_.mutex_);
    server_.released_.wait(lock, [this] { return server_.releases_ > 0 || server_.stopping_; });
    if (server_.releases_ > 0)
        --server_.releases_;
}

void LoopbackServer::Connection::ReadToClose() {
    char buffer[65536];
    for (;;) {
        long long count = Receive(socket_, buffer, sizeof buffer);
        // Only an orderly end counts as closed by the client; a failed receive, such as after a
        // reset, leaves the flag alone.
        if (count == 0)
            record.closedByClient = true;
        if (count <= 0)
            return;
        record.afterRequest.append(buffer, static_cast<std::size_t>(count));
    }
}

LoopbackServer::Connection::~Connection() {
    if (socket_ >= 0)
        Reset(false);
}

void LoopbackServer::Connection::Reset(bool hard) {
    if (hard) {
        // Closing with a zero linger time sends a reset instead of the orderly end.
        linger option{1, 0};
        setsockopt(Native(socket_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option),
                   sizeof option);
    }
    // Cleared before the close, so that the server's destructor does not pick up the number of a
    // socket already closed.
    server_.active_ = -1;
    Close(socket_);
    socket_ = -1;
}

LoopbackServer::LoopbackServer(std::vector<Script> scripts) {
    listener_ = BoundLoopbackSocket(port_);
    if (listen(Native(listener_), 8) != 0) {
        Close(listener_);
        throw std::runtime_error("listen failed");
    }
    // Started last, when the socket already listens: a client may connect before the thread
    // reaches Accept and is queued.
    thread_ = std::thread([this, scripts = std::move(scripts)]() mutable { Serve(std::move(scripts)); });
}

LoopbackServer::~LoopbackServer() {
    if (thread_.joinable()) {
        // A test that failed early: wake the thread wherever it waits.
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        StopListening();
        if (Socket active = active_.load(); active >= 0)
            shutdown(Native(active), ShutBoth);
        thread_.join();
    }
    if (listenerOpen_)
        Close(listener_);
}

void LoopbackServer::Serve(std::vector<Script> scripts) {
    for (Script& script : scripts) {
        {
            std::lock_guard lock(mutex_);
            accepting_ = true;
        }
        progress_.notify_all();
        Socket fd = Accept(listener_);
        {
            std::lock_guard lock(mutex_);
            accepting_ = false;
        }
        if (fd < 0)
            break;
        active_ = fd;
        Record record;
        {
            // The inner block closes the connection before its record is stored.
            Connection connection(fd, *this);
            script(connection);
            record = std::move(connection.record);
        }
        std::lock_guard lock(mutex_);
        records_.push_back(std::move(record));
    }
    {
        std::lock_guard lock(mutex_);
        served_ = true;
    }
    progress_.notify_all();
}

// Ends a pending Accept by the means the platform needs. Where that is closing, listenerOpen_
// keeps the socket from being closed twice.
void LoopbackServer::StopListening() {
    if (OnlyClosingEndsAccept) {
        if (listenerOpen_)
            Close(listener_);
        listenerOpen_ = false;
    } else {
        shutdown(Native(listener_), ShutBoth);
    }
}

std::string LoopbackServer::ConnectTo(std::string_view host) const {
    return std::string(host) + ":80:127.0.0.1:" + std::to_string(port_);
}

HttpTransferSetup RouteTo(const std::string& connectTo) {
    // curl does not copy the list, so the returned function shares its ownership and must outlive
    // the transfers it sets up.
    std::shared_ptr<curl_slist> entries(curl_slist_append(nullptr, connectTo.c_str()), curl_slist_free_all);
    return [entries](CURL* easy) {
        return entries ? curl_easy_setopt(easy, CURLOPT_CONNECT_TO, entries.get()) : CURLE_OUT_OF_MEMORY;
    };
}

void LoopbackServer::Release() {
    {
        std::lock_guard lock(mutex_);
        ++releases_;
    }
    released_.notify_all();
}

std::vector<LoopbackServer::Record> LoopbackServer::Finish() {
    {
        std::unique_lock lock(mutex_);
        // Set before waiting, or a script in WaitForRelease would hold this up. An open connection
        // is not cut: a script in ReadToClose lasts until the client closes.
        stopping_ = true;
        released_.notify_all();
        // Done once all scripts have played, or when the thread waits for a connection that is not
        // queued: the client has finished, so it will not connect any more.
        progress_.wait(lock, [this] {
            if (served_)
                return true;
            pollfd queued{Native(listener_), POLLIN, 0};
            return accepting_ && Poll(&queued, 1, 0) == 0;
        });
    }
    StopListening();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(mutex_);
    return records_;
}

LoopbackServer::Script LoopbackServer::Answer(std::string reply) {
    return [reply = std::move(reply)](Connection& connection) {
        connection.ReadRequest();
        connection.Send(reply);
        connection.ReadToClose();
    };
}

LoopbackServer::Script LoopbackServer::AnswerAndClose(std::string reply) {
    return [reply = std::move(reply)](Connection& connection) {
        connection.ReadRequest();
        connection.Send(reply);
    };
}

// Never listens, so connections are refused, while the binding keeps the port from being given to
// another program.
RefusingPort::RefusingPort() : socket_(BoundLoopbackSocket(port_)) {}

RefusingPort::~RefusingPort() {
    Close(socket_);
}

} // namespace duvelin
