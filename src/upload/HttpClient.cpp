#include "upload/HttpClient.h"

#include "upload/AsciiHostName.h"
#include "upload/HttpErrorText.h"
#include "upload/HttpTransfer.h"
#include "upload/PortalRequest.h"
#include "upload/ProxyAddress.h"
#include "upload/SocketProgress.h"
#include "upload/SystemProxy.h"
#include "upload/TransferLimit.h"

#include <QMetaObject>
#include <algorithm>
#include <system_error>
#include <thread>

namespace duvelin {

namespace {

void InitCurlOnce() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

// The failure of an answer longer than `limit` bytes, the limit in MiB where it is a whole number of them.
std::string AnswerTooLongText(std::uint64_t limit) {
    constexpr std::uint64_t mebibyte = 1024 * 1024;
    const std::string size = limit % mebibyte == 0 ? std::to_string(limit / mebibyte) + " MiB"
                                                   : std::to_string(limit) + " Bytes";
    return "Die Antwort des Servers ist größer als " + size + "; die Verbindung wurde abgebrochen.";
}

// A request body that is empty.
class EmptyBody final : public BodySource {
public:
    std::uint64_t Length() const override { return 0; }
    Result<std::size_t> Read(char*, std::size_t) override { return std::size_t{0}; }
    bool Restart() override { return true; }
};

} // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent) {
    InitCurlOnce();
    multi_.reset(curl_multi_init());
    if (multi_) {
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, &HttpClient::SocketCallback);
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, &HttpClient::TimerCallback);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERDATA, this);
    }
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
    stallTimer_.setSingleShot(true);
    connect(&stallTimer_, &QTimer::timeout, this, &HttpClient::Stalled);
    totalTimer_.setSingleShot(true);
    connect(&totalTimer_, &QTimer::timeout, this, &HttpClient::Overran);
}

HttpClient::~HttpClient() {
    EndTransfer();
    if (multi_) {
        curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, nullptr);
        multi_.reset();
    }
}

void HttpClient::Start() {
    CloseConnection();
    retired_.clear();
    if (!multi_)
        return FailStart(HttpErrorText(CURLE_FAILED_INIT));

    auto transfer = std::make_unique<Transfer>();
    transfer->client = this;
    transfer->id = ++transferCount_;
    transfer->body = body_ ? body_ : std::make_shared<EmptyBody>();
    transfer->answerLimit = answerLimit_;
    transfer->url.reset(curl_url());
    transfer->easy.reset(curl_easy_init());
    if (!transfer->url || !transfer->easy || !Append(transfer->headers, "Accept:") ||
        !Append(transfer->headers, "Expect:"))
        return FailStart(HttpErrorText(CURLE_OUT_OF_MEMORY));

    const Result<std::string> asciiHost = AsciiHostName(host_);
    if (!asciiHost.Ok())
        return FailStart(asciiHost.Failure().Text());
    const UrlText url = SetRequestUrl(transfer->url.get(), asciiHost.Value(), port_, path_);
    if (!url.failure.empty())
        return FailStart(url.failure);

    // The limits count from here, the lookup of the route included.
    transfer_ = std::move(transfer);
    StartLimits();
    // The route is looked up once per URL, on a thread of its own: a configuration script may take
    // seconds to fetch and run, and the window must go on meanwhile.
    if (url.whole == routeUrl_)
        return Launch(route_);
    BeginLookup(url.whole, asciiHost.Value());
}

// Looks up the route of `url` on a thread of its own; LookupDone goes on with the transfer. A lookup
// whose transfer has ended by then (closed, over its limit, the client deleted) is let run out and its
// result dropped: WinHTTP's lookup cannot be interrupted.
void HttpClient::BeginLookup(const std::string& url, const std::string& host) {
    transfer_->routeNote = "Der Proxy-Server wurde noch gesucht" +
                           (lookupSource_.empty() && !proxyLookup_ ? " (" + SystemProxySource() + ")"
                            : lookupSource_.empty()                ? std::string()
                                                                   : " (" + lookupSource_ + ")") +
                           ".";
    auto pending = std::make_shared<PendingLookup>();
    pending->client = this;
    pending->transfer = transfer_->id;
    lookup_ = pending;
    ProxyLookup lookup = proxyLookup_ ? proxyLookup_ : ProxyLookup(&SystemProxyFor);
    try {
        std::thread([pending, lookup, url, host] {
            ProxyRoute route;
            try {
                route = lookup(url, host);
            } catch (const std::exception&) {
                route = {{}, "Suche nach dem Proxy-Server fehlgeschlagen"};
            }
            std::lock_guard<std::mutex> lock(pending->mutex);
            if (HttpClient* client = pending->client) {
                QMetaObject::invokeMethod(
                    client,
                    [client, id = pending->transfer, url, route] { client->LookupDone(id, url, route); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error& error) {
        lookup_.reset();
        FailLaunch(HttpErrorText(CURLE_FAILED_INIT));
    }
}

void HttpClient::LookupDone(std::uint64_t transfer, const std::string& url, const ProxyRoute& route) {
    if (!transfer_ || transfer_->id != transfer || !lookup_)
        return;
    lookup_.reset();
    route_ = route;
    routeUrl_ = url;
    Launch(route);
}

// Lets go of a lookup still running: its result is dropped.
void HttpClient::DropLookup() {
    if (!lookup_)
        return;
    std::lock_guard<std::mutex> lock(lookup_->mutex);
    lookup_->client = nullptr;
    lookup_.reset();
}

void HttpClient::StartLimits() {
    progress_ = 0;
    if (stallLimit_.count() > 0)
        stallTimer_.start(stallLimit_);
    if (totalBase_.count() > 0) {
        totalLimit_ = TotalTransferLimit(totalBase_, totalRate_, transfer_->body->Length());
        totalTimer_.start(totalLimit_);
    }
}

// A failure of the transfer before libcurl has it: reported like a failed start.
void HttpClient::FailLaunch(const std::string& message) {
    Queue(Event::Error, message);
    EndTransfer();
    PostDelivery();
}

// Sets up libcurl's handle of the current transfer for `route` and hands it to libcurl.
void HttpClient::Launch(const ProxyRoute& route) {
    Transfer* self = transfer_.get();
    self->routeNote = RouteNote(route);
    self->viaProxy = !route.proxy.empty();
    // libcurl would tell the proxy "Proxy-Connection: Keep-Alive"; connections are never kept.
    if (!route.proxy.empty() && !Append(self->headers, "Proxy-Connection:"))
        return FailLaunch(HttpErrorText(CURLE_OUT_OF_MEMORY));
    // The proxy's login goes to libcurl apart from its address, so no log line can show it.
    ProxyLogin proxy;
    if (!route.proxy.empty()) {
        std::optional<ProxyLogin> split = SplitProxyLogin(route.proxy);
        if (!split)
            return FailLaunch(WithRoute("Die Adresse des Proxy-Servers ist ungültig."));
        proxy = std::move(*split);
    }

    CURL* easy = self->easy.get();
    CURLcode result = self->SetOptions(proxy);
    if (result == CURLE_OK && transferSetup_)
        result = transferSetup_(easy);
    if (result != CURLE_OK)
        return FailLaunch(HttpErrorText(result));

    if (CURLMcode added = curl_multi_add_handle(multi_.get(), easy); added != CURLM_OK)
        return FailLaunch(HttpStartErrorText(added));
    self->added = true;
}

curl_socket_t HttpClient::ActiveSocket() const {
    return transfer_ ? transfer_->socket : CURL_SOCKET_BAD;
}

// Restarts the stall limit whenever bytes have moved, in either direction.
void HttpClient::NoteProgress() {
    if (!transfer_ || stallLimit_.count() <= 0)
        return;
    CURL* easy = transfer_->easy.get();
    curl_off_t sent = 0, received = 0;
    long requestBytes = 0, headerBytes = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headerBytes);
    // The system's own count of bytes sent moves while a full send buffer drains over a slow line.
    const std::int64_t system = std::int64_t(SocketBytesSent(transfer_->socket).value_or(0));
    const std::int64_t moved =
        std::int64_t(sent) + std::int64_t(received) + requestBytes + headerBytes + system;
    if (moved != progress_) {
        progress_ = moved;
        stallTimer_.start(stallLimit_);
    }
}

void HttpClient::Stalled() {
    // No event may have come while bytes were moving: a slow line drains a full send buffer long before
    // there is room for the next block. NoteProgress restarts the limit if they did move.
    const std::int64_t before = progress_;
    NoteProgress();
    if (progress_ != before)
        return;
    const auto seconds = (stallLimit_.count() + 999) / 1000;
    Abandon("Seit " + std::to_string(seconds) +
            " Sekunden wurden keine Daten mit dem Portal ausgetauscht; die Verbindung wurde abgebrochen.");
}

void HttpClient::Overran() {
    const auto seconds = (totalLimit_.count() + 999) / 1000;
    Abandon("Die Übertragung an das Portal hat länger als " + std::to_string(seconds) +
            " Sekunden gedauert; die Verbindung wurde abgebrochen.");
}

void HttpClient::Abandon(const std::string& message) {
    if (!transfer_)
        return;
    Queue(Event::Error, WithRoute(message));
    if (transfer_->connected)
        Queue(Event::Disconnect);
    EndTransfer();
    PostDelivery();
}

void HttpClient::FailStart(const std::string& message) {
    ++transferCount_;
    Queue(Event::Error, message);
    PostDelivery();
}

void HttpClient::CloseConnection() {
    if (!transfer_)
        return;
    std::uint64_t id = transfer_->id;
    EndTransfer();
    std::erase_if(events_, [id](const Event& event) { return event.transfer == id; });
}

void HttpClient::EndTransfer() {
    stallTimer_.stop();
    totalTimer_.stop();
    DropLookup();
    if (!transfer_)
        return;
    if (transfer_->added)
        curl_multi_remove_handle(multi_.get(), transfer_->easy.get());
    transfer_.reset();
}

int HttpClient::SocketCallback(CURL*, curl_socket_t socket, int what, void* client, void*) {
    static_cast<HttpClient*>(client)->WatchSocket(socket, what);
    return 0;
}

int HttpClient::TimerCallback(CURLM*, long timeoutMs, void* client) {
    auto* self = static_cast<HttpClient*>(client);
    // libcurl must not be called from inside this callback, so even a zero timeout goes through the
    // event loop.
    if (timeoutMs < 0)
        self->timer_.stop();
    else
        self->timer_.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void HttpClient::WatchSocket(curl_socket_t socket, int what) {
    if (what == CURL_POLL_REMOVE) {
        auto found = sockets_.find(socket);
        if (found == sockets_.end())
            return;
        // The notifier that is reporting right now may be among these, so they are only retired.
        for (auto* notifier : {&found->second.read, &found->second.write}) {
            if (*notifier) {
                (*notifier)->setEnabled(false);
                retired_.push_back(std::move(*notifier));
            }
        }
        sockets_.erase(found);
        return;
    }
    SocketWatch& watch = sockets_[socket];
    EnableNotifier(watch.read, socket, QSocketNotifier::Read, CURL_CSELECT_IN,
                   what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    EnableNotifier(watch.write, socket, QSocketNotifier::Write, CURL_CSELECT_OUT,
                   what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void HttpClient::EnableNotifier(std::unique_ptr<QSocketNotifier>& notifier, curl_socket_t socket,
                                QSocketNotifier::Type type, int action, bool wanted) {
    if (!notifier && !wanted)
        return;
    if (!notifier) {
        notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(socket), type);
        connect(notifier.get(), &QSocketNotifier::activated, this,
                [this, socket, action] { Act(socket, action); });
    }
    notifier->setEnabled(wanted);
}

void HttpClient::Act(curl_socket_t socket, int action) {
    int running = 0;
    curl_multi_socket_action(multi_.get(), socket, action, &running);
    NoteProgress();
    CheckFinished();
    PostDelivery();
}

void HttpClient::CheckFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE || !transfer_ || message->easy_handle != transfer_->easy.get())
            continue;
        CURLcode result = message->data.result;
        if (transfer_->answerTooLong) {
            Queue(Event::AnswerTooLong, AnswerTooLongText(transfer_->answerLimit));
        } else if (transfer_->proxyRefused) {
            Queue(Event::Error, WithRoute("Der Proxy-Server verlangt eine Anmeldung (HTTP 407)."));
        } else if (result == CURLE_OK && !transfer_->headersReported) {
            // libcurl takes a close inside the header block for the end of a header-only response.
            Queue(Event::Error, WithRoute("Die Verbindung wurde vor dem Ende der Antwort geschlossen."));
        } else if (result == CURLE_OK) {
            Queue(Event::DoneInput);
        } else if (!transfer_->bodyStatus.Ok() && !transfer_->bodyStatus.Text().empty()) {
            Queue(Event::Error, transfer_->bodyStatus.Text());
        } else {
            Queue(Event::Error, WithRoute(HttpErrorText(result)));
        }
        // Connections are never reused, so this transfer's connection is closed now.
        if (transfer_->connected)
            Queue(Event::Disconnect);
        EndTransfer();
    }
}

// A failure of the exchange names the route, so that a proxy that is missing, wrong or unreachable
// shows in the log.
std::string HttpClient::WithRoute(std::string text) const {
    if (transfer_ && !transfer_->routeNote.empty())
        text += " " + transfer_->routeNote;
    return text;
}

void HttpClient::Queue(Event::Kind kind, std::string data) {
    std::uint64_t id = transfer_ ? transfer_->id : transferCount_;
    events_.push_back({kind, id, std::move(data)});
}

// Handlers run from a queued call rather than from inside libcurl, which must not be re-entered.
void HttpClient::PostDelivery() {
    if (events_.empty() || deliveryPosted_)
        return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            deliveryPosted_ = false;
            DeliverEvents();
        },
        Qt::QueuedConnection);
}

void HttpClient::DeliverEvents() {
    if (delivering_)
        return; // the pass further up goes on with the queue once its handler returns
    std::weak_ptr<int> alive = alive_;
    struct Guard {
        HttpClient* client;
        std::weak_ptr<int> alive;
        ~Guard() {
            if (!alive.expired())
                client->delivering_ = false;
        }
    } guard{this, alive};
    delivering_ = true;

    while (!events_.empty()) {
        Event event = std::move(events_.front());
        events_.pop_front();
        switch (event.kind) {
        case Event::ProcessHeaders:
            if (OnProcessHeaders)
                OnProcessHeaders();
            break;
        case Event::Input:
            if (OnInput)
                OnInput(event.data.data(), event.data.size());
            break;
        case Event::DoneInput:
            if (OnDoneInput)
                OnDoneInput();
            break;
        case Event::Disconnect:
            if (OnDisconnect)
                OnDisconnect();
            break;
        case Event::Error:
            if (OnError)
                OnError(event.data);
            break;
        case Event::AnswerTooLong:
            if (OnAnswerTooLong)
                OnAnswerTooLong(event.data);
            else if (OnError)
                OnError(event.data);
            break;
        }
        if (alive.expired())
            return;
    }
}

} // namespace duvelin
