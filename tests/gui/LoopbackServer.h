#pragma once

#include "upload/HttpTransferSetup.h"
#include "upload/ProxyRules.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace duvelin {

// An HTTP test server on 127.0.0.1 with a thread of its own. It takes connections one after the
// other and plays one script per connection; the scripts record the exact bytes the client sent.
class LoopbackServer {
public:
    // What happened on one connection.
    struct Record {
        std::string request;      // request line, headers, empty line and Content-Length bytes of body
        std::string afterRequest; // anything the client sent after its request
        bool closedByClient = false;
    };

    class Connection {
    public:
        Connection(std::intptr_t socket, LoopbackServer& server) : socket_(socket), server_(server) {}
        ~Connection();
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        // Reads one request: the header block and as many body bytes as its Content-Length names
        // (fewer if the client stops sending). Returns it and keeps it in the record.
        const std::string& ReadRequest();
        // Reads the request like ReadRequest, taking at most `bytes` at a time and pausing `pause`
        // after each: a slow line, whose pace the client's sending must follow.
        const std::string& ReadRequestSlowly(std::size_t bytes, std::chrono::milliseconds pause);
        void Send(std::string_view bytes);
        // Sends one byte every `pause`, until all are sent or the client has closed the connection.
        void Trickle(std::string_view bytes, std::chrono::milliseconds pause);
        // Waits until the test calls Release.
        void WaitForRelease();
        // Reads until the client closes the connection, keeping what arrives.
        void ReadToClose();
        // Closes the connection: with a reset when `hard`, else in the orderly way. Closed at the
        // end of the script otherwise.
        void Reset(bool hard = true);

        Record record;

    private:
        std::intptr_t socket_; // a socket descriptor, or a Windows SOCKET
        LoopbackServer& server_;
    };
    using Script = std::function<void(Connection&)>;

    // Starts serving; connection i plays scripts[i].
    explicit LoopbackServer(std::vector<Script> scripts);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    // A CURLOPT_CONNECT_TO entry that sends `host`, port 80, to this server.
    std::string ConnectTo(std::string_view host) const;
    // Lets a script waiting in WaitForRelease go on.
    void Release();
    // Called once the client's exchanges are over: lets the scripts play out, stops waiting for
    // connections that were never made and returns the records in connection order. A connection
    // the client made is already in the listen queue by then, so none is lost.
    std::vector<Record> Finish();

    // Plays a fixed answer: reads the request, sends `reply`, then waits for the client to close.
    static Script Answer(std::string reply);
    // Reads the request, sends `reply` and closes its side at once.
    static Script AnswerAndClose(std::string reply);

private:
    void Serve(std::vector<Script> scripts);
    // Wakes the serving thread from waiting for a connection; no connection is taken after it.
    void StopListening();

    std::intptr_t listener_ = -1;
    bool listenerOpen_ = true; // closed early where only closing ends a wait in accept
    int port_ = 0;
    std::atomic<std::intptr_t> active_{-1};
    std::mutex mutex_;
    std::condition_variable released_;
    std::condition_variable progress_;
    int releases_ = 0;
    bool stopping_ = false;
    bool accepting_ = false; // waiting in accept for the next connection
    bool served_ = false;    // every script played, or the listener shut
    std::vector<Record> records_;
    std::thread thread_;
};

// A loopback port where nothing listens: a connection to it is refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    int Port() const { return port_; }

private:
    std::intptr_t socket_ = -1;
    int port_ = 0;
};

// A transfer setup that sends an HTTP client's connections as the CURLOPT_CONNECT_TO entry says
// ("host:port:connect-host:connect-port", such as LoopbackServer::ConnectTo gives), while the requests
// stay as they are.
HttpTransferSetup RouteTo(const std::string& connectTo);

// The route of a test's exchanges: direct, whatever proxy the machine that runs the tests is set up
// with, and with a fixed origin, so that failure texts are the same everywhere.
inline ProxyRoute DirectTestRoute(const std::string&, const std::string&) {
    return {{}, "Testaufbau"};
}
inline constexpr const char* DirectTestRouteNote = "Verbindung direkt, ohne Proxy-Server (Testaufbau).";

} // namespace duvelin
