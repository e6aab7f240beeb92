#include "upload/HttpTransfer.h"

#include "upload/HttpErrorText.h"
#include "upload/PortalRequest.h"

namespace duvelin {
namespace {

// Sets the URL part by part, so no text in the host can change the scheme, port or path.
CURLUcode SetUrl(CURLU* url, const RequestUrl& parts) {
    CURLUcode result = curl_url_set(url, CURLUPART_SCHEME, parts.scheme.c_str(), 0);
    if (!result)
        result = curl_url_set(url, CURLUPART_HOST, parts.host.c_str(), 0);
    if (!result && !parts.port.empty())
        result = curl_url_set(url, CURLUPART_PORT, parts.port.c_str(), 0);
    if (!result)
        result = curl_url_set(url, CURLUPART_PATH, parts.path.c_str(), 0);
    return result;
}

// True where libcurl can log in to a proxy as the logged-on user (Windows, with SSPI).
bool SystemLogonForProxy() {
#ifdef _WIN32
    static const bool sspi = (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_SSPI) != 0;
    return sspi;
#else
    return false;
#endif
}

} // namespace

bool Append(CurlListPtr& list, const std::string& text) {
    curl_slist* grown = curl_slist_append(list.get(), text.c_str());
    if (!grown)
        return false;
    list.release();
    list.reset(grown);
    return true;
}

UrlText SetRequestUrl(CURLU* url, const std::string& asciiHost, int port, const std::string& path) {
    if (CURLUcode result = SetUrl(url, RequestUrlFor(asciiHost, port, path)))
        return {{}, HttpStartErrorText(result)};
    char* text = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &text, 0) != CURLUE_OK)
        return {{}, HttpErrorText(CURLE_OUT_OF_MEMORY)};
    UrlText whole{text, {}};
    curl_free(text);
    return whole;
}

// Sets options on an easy handle one after the other until one fails; the first failure is kept.
class HttpClient::Transfer::Options {
public:
    explicit Options(CURL* easy) : easy_(easy) {}
    template <typename Value> void operator()(CURLoption option, Value value) {
        if (result_ == CURLE_OK)
            result_ = curl_easy_setopt(easy_, option, value);
    }
    CURLcode Outcome() const { return result_; }

private:
    CURL* easy_;
    CURLcode result_ = CURLE_OK;
};

CURLcode HttpClient::Transfer::SetOptions(const ProxyLogin& proxy) {
    Options set(easy.get());
    SetRequestOptions(set);
    SetCallbackOptions(set);
    SetConnectionOptions(set);
    SetRouteOptions(set, proxy);
    return set.Outcome();
}

// The request: its URL, an HTTP/1.1 POST with exactly the protocol's headers, and the body, whose
// length is announced and which is read while it is sent.
void HttpClient::Transfer::SetRequestOptions(Options& set) {
    set(CURLOPT_CURLU, url.get());
    set(CURLOPT_PROTOCOLS_STR, "http");
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_NOSIGNAL, 1L);
    // Exactly the protocol's headers: libcurl adds Host, Content-Length and Content-Type (in that
    // order) and would add "Accept: */*" and, for large bodies, "Expect: 100-continue".
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->Length()));
    set(CURLOPT_READFUNCTION, &Transfer::Read);
    set(CURLOPT_READDATA, this);
    set(CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    // A login handshake that takes more than one request sends the body again: libcurl rewinds it
    // through here.
    set(CURLOPT_SEEKFUNCTION, &Transfer::Seek);
    set(CURLOPT_SEEKDATA, this);
    set(CURLOPT_FOLLOWLOCATION, 0L);
}

// The answer's headers and body, the connection's socket and its being made come to this transfer.
void HttpClient::Transfer::SetCallbackOptions(Options& set) {
    set(CURLOPT_WRITEFUNCTION, &Transfer::Write);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_HEADERFUNCTION, &Transfer::Header);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_PREREQFUNCTION, &Transfer::Connected);
    set(CURLOPT_PREREQDATA, this);
    set(CURLOPT_SOCKOPTFUNCTION, &Transfer::SocketMade);
    set(CURLOPT_SOCKOPTDATA, this);
}

// A new connection for every request, closed when it ends, and watched while it stands.
void HttpClient::Transfer::SetConnectionOptions(Options& set) {
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    // A peer that vanishes without a word (a dropped line, a crashed server) shows as a dead
    // connection instead of a silent one.
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, 60L);
    set(CURLOPT_TCP_KEEPINTVL, 30L);
    // Ending a transfer whose host name is still being looked up must not wait for the resolver
    // thread: libcurl would otherwise join it, freezing the window until the lookup gives up.
    set(CURLOPT_QUICK_EXIT, 1L);
}

// The route decided for the request and nothing else: libcurl's own reading of the environment
// (no_proxy included) stays out, so the log names the route that was taken. `proxy` is empty for
// a direct connection.
void HttpClient::Transfer::SetRouteOptions(Options& set, const ProxyLogin& proxy) {
    set(CURLOPT_PROXY, proxy.address.c_str());
    set(CURLOPT_NOPROXY, "");
    if (proxy.hasLogin) {
        // The user and password of the proxy setting, sent with the request (Basic), as curl itself
        // does for a login in http_proxy. Offering more schemes would cost a first request without
        // the login: the whole body sent twice, and libcurl sends the second request as HTTP/1.0
        // when the proxy answered the first in HTTP/1.0 (tinyproxy does).
        set(CURLOPT_PROXYUSERNAME, proxy.user.c_str());
        set(CURLOPT_PROXYPASSWORD, proxy.password.c_str());
        set(CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    } else if (viaProxy && SystemLogonForProxy()) {
        // Windows: the logged-on user's own logon (NTLM or Negotiate through SSPI), as Windows
        // programs give it to the proxy of the Internet settings; ":" stands for the current user.
        set(CURLOPT_PROXYUSERPWD, ":");
        set(CURLOPT_PROXYAUTH, CURLAUTH_NTLM | CURLAUTH_NEGOTIATE);
        proxyLogin = true;
    }
}

size_t HttpClient::Transfer::Read(char* buffer, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    Result<std::size_t> produced = transfer->body->Read(buffer, size * count);
    if (!produced.Ok()) {
        transfer->bodyStatus = produced.Failure();
        return CURL_READFUNC_ABORT;
    }
    return produced.Value();
}

size_t HttpClient::Transfer::Write(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    // The text of a proxy's refusal is no answer of the portal.
    if (transfer->proxyRefused)
        return size * count;
    // Counted here, before anything is kept, so that an endless answer never reaches the queue.
    transfer->answerBytes += size * count;
    if (transfer->answerLimit > 0 && transfer->answerBytes > transfer->answerLimit) {
        transfer->answerTooLong = true;
        return 0; // libcurl ends the transfer
    }
    transfer->client->Queue(Event::Input, std::string(data, size * count));
    return size * count;
}

// libcurl sends the body once more when a proxy's login takes another request; only a rewind to
// the start is ever asked for.
int HttpClient::Transfer::Seek(void* self, curl_off_t offset, int origin) {
    auto* transfer = static_cast<Transfer*>(self);
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return transfer->body->Restart() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// The empty line that ends a header block; 1xx interim blocks do not count.
size_t HttpClient::Transfer::Header(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    if (!transfer->headersReported && (line == "\r\n" || line == "\n")) {
        long status = 0;
        curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &status);
        // A proxy's demand for a login is no answer of the portal. Where libcurl answers it with a
        // handshake (the Windows logon) it goes on, and a 407 that is still the last answer then
        // is the proxy's refusal; otherwise the transfer ends here.
        transfer->proxyRefused = status == 407 && transfer->viaProxy;
        if (transfer->proxyRefused)
            return transfer->proxyLogin ? size * count : 0;
        if (status >= 200) {
            transfer->headersReported = true;
            transfer->client->Queue(Event::ProcessHeaders);
        }
    }
    return size * count;
}

// Called for the connection's socket as soon as it is made.
int HttpClient::Transfer::SocketMade(void* self, curl_socket_t socket, curlsocktype purpose) {
    if (purpose == CURLSOCKTYPE_IPCXN)
        static_cast<Transfer*>(self)->socket = socket;
    return CURL_SOCKOPT_OK;
}

// Called once the connection stands, before the request goes out.
int HttpClient::Transfer::Connected(void* self, char*, char*, int, int) {
    static_cast<Transfer*>(self)->connected = true;
    return CURL_PREREQFUNC_OK;
}

} // namespace duvelin
