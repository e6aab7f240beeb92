#pragma once

#include "upload/CurlHandles.h"
#include "upload/HttpTransferSetup.h"
#include "upload/ProxyRules.h"
#include "upload/RequestBody.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <curl/curl.h>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace duvelin {

// An event-driven HTTP/1.1 POST client on libcurl's multi interface, driven by the Qt event loop
// through socket notifiers and a timer; only the lookup of the proxy runs on a thread of its own.
// Everything it reports arrives on the GUI thread while that thread processes its events.
//
// Each Start sends one request on a new connection: POST to the path on host:port with the body
// source as its body (Content-Length announced beforehand, the body read while it is sent) and no
// headers besides Host, Content-Length and Content-Type. It goes through the proxy server that the
// system's settings name for its URL, or directly when they name none; through a proxy the request
// line carries the whole URL and nothing else changes. A proxy gets the user and password of its
// setting (Basic, sent with the request), or on Windows, when it asks for a login (407), the logged-on
// user's own logon (NTLM or Negotiate); the login never appears in a text the client reports.
// Redirects are not followed. The connection is closed when the transfer ends.
//
// Events are delivered from a queued call, never from inside libcurl, so a handler may close the
// connection, start the next request or process events. Events that arrive while a handler runs are
// delivered after it returns. For one request the order is:
//   OnProcessHeaders (final response headers read), OnInput per block of the response body,
//   then OnDoneInput (body complete) or OnError (the transfer failed, with libcurl's text, or the
//   body source's failure text; a failure of the exchange itself ends with the route: the proxy and
//   the setting it came from, or that the connection was direct) or OnAnswerTooLong (the answer
//   passed the limit; OnError when that is unset), then OnDisconnect if a connection
//   had been made. Connections are never reused, so the connection is closed exactly when the
//   transfer ends, and OnDisconnect follows the end at once. A response cut short by the peer ends
//   in OnError, not in a silent wait.
class HttpClient : public QObject {
    Q_OBJECT

public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    void SetHost(std::string host) { host_ = std::move(host); }
    void SetPort(int port) { port_ = port; }
    void SetPath(std::string path) { path_ = std::move(path); }
    // The body of the next request; none sends an empty body.
    void SetBody(std::shared_ptr<BodySource> body) { body_ = std::move(body); }

    // Starts the request on a new connection; a transfer still running is closed first.
    void Start();
    // Closes the connection of a running transfer at once, without waiting for pending output.
    // Nothing more is reported for that transfer; events of a transfer that had already ended are
    // still delivered.
    void CloseConnection();
    // True from Start until the transfer ends or is closed.
    bool Active() const { return transfer_ != nullptr; }
    // With a limit above zero, a transfer that moves no byte in either direction for that long (while
    // connecting, sending or waiting for the answer) ends in OnError. Zero, the default, waits for
    // ever. Applies from the next Start.
    void SetStallLimit(std::chrono::milliseconds limit) { stallLimit_ = limit; }
    // With a base above zero, a transfer that has not ended after `base` plus the time its body takes
    // at `bytesPerSecond` ends in OnError, however its bytes trickle. Zero, the default, sets no such
    // limit. Applies from the next Start.
    void SetTotalLimit(std::chrono::milliseconds base, std::uint64_t bytesPerSecond) {
        totalBase_ = base;
        totalRate_ = bytesPerSecond;
    }
    // With a limit above zero, an answer whose body grows beyond that many bytes ends the transfer as
    // failed (OnAnswerTooLong) as soon as the limit is passed, so a broken or hostile server cannot
    // fill the memory. The blocks up to the limit are reported; the one that passes it is not. Zero,
    // the default, takes any length. Applies from the next Start.
    void SetAnswerLimit(std::uint64_t bytes) { answerLimit_ = bytes; }
    // Further libcurl options for every transfer; none by default. Applies from the next Start.
    void SetTransferSetup(HttpTransferSetup setup) { transferSetup_ = std::move(setup); }
    // Where the proxy for a URL comes from; SystemProxyFor by default. Asked once per URL and client,
    // on a thread of its own while the event loop goes on; the limits above count the time it takes.
    // `source` names where it looks, for the failure of an exchange that ends while it still looks
    // (SystemProxySource by default).
    using ProxyLookup = std::function<ProxyRoute(const std::string& url, const std::string& host)>;
    void SetProxyLookup(ProxyLookup lookup, std::string source = {}) {
        proxyLookup_ = std::move(lookup);
        lookupSource_ = std::move(source);
        routeUrl_.clear();
    }
    // The connection's socket while a transfer has one, else CURL_SOCKET_BAD.
    curl_socket_t ActiveSocket() const;

    std::function<void()> OnDoneInput;
    std::function<void(const char* data, std::size_t size)> OnInput;
    std::function<void()> OnProcessHeaders;
    std::function<void()> OnDisconnect;
    std::function<void(const std::string& message)> OnError;
    std::function<void(const std::string& message)> OnAnswerTooLong;

private:
    struct Transfer;
    struct Event {
        enum Kind { ProcessHeaders, Input, DoneInput, Disconnect, Error, AnswerTooLong } kind;
        std::uint64_t transfer = 0;
        std::string data;
    };
    struct SocketWatch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    static int SocketCallback(CURL* easy, curl_socket_t socket, int what, void* client, void* socketData);
    static int TimerCallback(CURLM* multi, long timeoutMs, void* client);

    void WatchSocket(curl_socket_t socket, int what);
    void EnableNotifier(std::unique_ptr<QSocketNotifier>& notifier, curl_socket_t socket,
                        QSocketNotifier::Type type, int action, bool wanted);
    void Act(curl_socket_t socket, int action);
    void CheckFinished();
    void EndTransfer();
    void FailStart(const std::string& message);
    void StartLimits();
    void BeginLookup(const std::string& url, const std::string& host);
    void LookupDone(std::uint64_t transfer, const std::string& url, const ProxyRoute& route);
    void DropLookup();
    void Launch(const ProxyRoute& route);
    void FailLaunch(const std::string& message);
    void NoteProgress();
    void Stalled();
    void Overran();
    void Abandon(const std::string& message);
    std::string WithRoute(std::string text) const;
    void Queue(Event::Kind kind, std::string data = {});
    void PostDelivery();
    void DeliverEvents();

    std::string host_;
    int port_ = 80;
    std::string path_ = "/";
    std::shared_ptr<BodySource> body_;
    HttpTransferSetup transferSetup_;
    ProxyLookup proxyLookup_;
    std::string lookupSource_;
    std::string routeUrl_; // the URL that route_ was looked up for
    ProxyRoute route_;
    // A lookup running on its thread, for the current transfer. The thread reports to `client` while
    // it is set; the client clears it, under the mutex, when it no longer waits for the answer.
    struct PendingLookup {
        std::mutex mutex;
        HttpClient* client = nullptr;
        std::uint64_t transfer = 0;
    };
    std::shared_ptr<PendingLookup> lookup_;

    CurlMultiPtr multi_;
    std::unique_ptr<Transfer> transfer_;
    std::uint64_t transferCount_ = 0;
    std::map<curl_socket_t, SocketWatch> sockets_;
    std::vector<std::unique_ptr<QSocketNotifier>> retired_; // disabled, freed at the next Start
    QTimer timer_;
    std::chrono::milliseconds stallLimit_{0};
    QTimer stallTimer_;
    std::chrono::milliseconds totalBase_{0};
    std::uint64_t totalRate_ = 0;
    std::uint64_t answerLimit_ = 0;
    std::chrono::milliseconds totalLimit_{0}; // of the current transfer
    QTimer totalTimer_;
    std::int64_t progress_ = 0; // bytes moved so far by the current transfer, both directions

    std::deque<Event> events_;
    bool deliveryPosted_ = false;
    bool delivering_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(); // lets delivery notice a handler deleting us
};

} // namespace duvelin
