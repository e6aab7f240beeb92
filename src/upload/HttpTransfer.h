#pragma once

// One request of HttpClient: libcurl's easy handle and everything it points to, how it is set up, and
// the callbacks through which libcurl reports to the client. Used by HttpClient alone.

#include "common/Status.h"
#include "upload/CurlHandles.h"
#include "upload/HttpClient.h"
#include "upload/ProxyAddress.h"

#include <curl/curl.h>
#include <memory>
#include <string>

namespace duvelin {

// Appends to a header or option list; false when libcurl is out of memory.
bool Append(CurlListPtr& list, const std::string& text);

// The whole URL of a request, read back once it is set part by part; or the failure's text.
struct UrlText {
    std::string whole;
    std::string failure;
};
// Sets the URL part by part, so no text in the host can change the scheme, port or path.
UrlText SetRequestUrl(CURLU* url, const std::string& asciiHost, int port, const std::string& path);

// One request: the easy handle and everything it points to, freed together.
struct HttpClient::Transfer {
    HttpClient* client = nullptr;
    std::uint64_t id = 0;
    std::shared_ptr<BodySource> body;
    CurlUrlPtr url;
    CurlListPtr headers;
    std::string routeNote; // how the request went, for the text of a failure
    bool viaProxy = false;
    bool proxyLogin = false;   // libcurl answers the proxy's 407 itself (the Windows logon's handshake)
    bool proxyRefused = false; // the proxy asked for a login (407) and got none it took
    bool added = false;        // libcurl's multi handle has the easy handle
    bool connected = false;
    bool headersReported = false;
    std::uint64_t answerLimit = 0;          // zero: none
    std::uint64_t answerBytes = 0;          // of the answer's body so far
    bool answerTooLong = false;             // the body passed the limit, and the transfer was ended for it
    curl_socket_t socket = CURL_SOCKET_BAD; // the connection's socket, once made
    Status bodyStatus;                      // the body's failure, if producing it failed
    CurlEasyPtr easy;                       // last: cleaned up before the lists and buffer it uses

    // Sets every option of the easy handle for the route (`proxy` empty: direct); the first failure.
    CURLcode SetOptions(const ProxyLogin& proxy);

    static size_t Read(char* buffer, size_t size, size_t count, void* self);
    static size_t Write(char* data, size_t size, size_t count, void* self);
    static int Seek(void* self, curl_off_t offset, int origin);
    static size_t Header(char* data, size_t size, size_t count, void* self);
    static int SocketMade(void* self, curl_socket_t socket, curlsocktype purpose);
    static int Connected(void* self, char*, char*, int, int);

private:
    class Options;
    void SetRequestOptions(Options& set);
    void SetCallbackOptions(Options& set);
    void SetConnectionOptions(Options& set);
    void SetRouteOptions(Options& set, const ProxyLogin& proxy);
};

} // namespace duvelin
