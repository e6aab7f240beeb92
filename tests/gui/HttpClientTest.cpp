#include "upload/HttpClient.h"

#include "LoopbackServer.h"
#include "ScratchFolder.h"
#include "common/UrlEncode.h"
#include "upload/PortalRequest.h"
#include "upload/RequestBody.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

namespace duvelin {
namespace {

const std::string Login = "max@example.com";
const std::string Password = "geheim";

std::string HttpReply(const std::string& body, const std::string& status = "200 OK") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Request(const std::string& host, const std::string& body) {
    return "POST /tivra/duvelin/index.php HTTP/1.1\r\nHost: " + host +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body;
}

const std::string TestLogonRequest = "POST /tivra/duvelin/index.php HTTP/1.1\r\n"
                                     "Host: www.example.com\r\n"
                                     "Content-Length: 68\r\n"
                                     "Content-Type: application/x-www-form-urlencoded\r\n"
                                     "\r\n"
                                     "AUTH_USER=max%40example%2Ecom&AUTH_PW=geheim&filename=+&content=TEST";

// Records what the client reports, in order: "headers", "input:<block>", "done", "disconnect",
// "error". A run ends with done-input or error; a disconnect of the same transfer comes with it.
class HttpClientTest : public testing::Test {
protected:
    void SetUp() override {
        client.SetProxyLookup(DirectTestRoute);
        client.OnProcessHeaders = [this] {
            events.push_back("headers");
        };
        client.OnInput = [this](const char* data, std::size_t size) {
            events.push_back("input:" + std::string(data, size));
        };
        client.OnDoneInput = [this] {
            events.push_back("done");
            Quit();
        };
        client.OnDisconnect = [this] {
            events.push_back("disconnect");
        };
        client.OnError = [this](const std::string& message) {
            events.push_back("error");
            errorText = message;
            Quit();
        };
    }

    // Sends the portal request for `host` to the loopback port instead of port 80.
    void Aim(int port, const std::string& host = "www.example.com") {
        client.SetHost(host);
        client.SetPort(PortalPort);
        client.SetPath(std::string(PortalScriptPath));
        client.SetTransferSetup(RouteTo(host + ":80:127.0.0.1:" + std::to_string(port)));
    }

    // Starts the request and processes events until the client reports its end.
    void Run() {
        QEventLoop eventLoop;
        loop = &eventLoop;
        client.Start();
        eventLoop.exec();
        loop = nullptr;
    }

    void Quit() {
        if (loop)
            loop->quit();
    }

    HttpClient client;
    QEventLoop* loop = nullptr;
    std::vector<std::string> events;
    std::string errorText;
};

TEST_F(HttpClientTest, TestLogonSendsExactlyTheProtocolBytes) {
    LoopbackServer server({LoopbackServer::Answer(HttpReply("OK!"))});
    Aim(server.Port());
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();

    EXPECT_EQ(events, (std::vector<std::string>{"headers", "input:OK!", "done", "disconnect"}));
    auto records = server.Finish();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].request, TestLogonRequest);
    // Nothing after the body, and the client closed the connection itself.
    EXPECT_EQ(records[0].afterRequest, "");
    EXPECT_TRUE(records[0].closedByClient);
    EXPECT_FALSE(client.Active());
}

TEST_F(HttpClientTest, UploadSendsTheEncodedFileWithItsExactLength) {
    struct Case {
        const char* name;
        std::string login, password, file, content;
    };
    const Case cases[] = {
        {"SpecialCharacters", "a&b=c@example.com", "p@ss&w=rd", "Kunde\tOrt\r\nM\xC3\xBCller\tK\xC3\xB6ln\n",
         "Kunde%09Ort%0A%0DM%C3%BCller%09K%C3%B6ln%0A%0D"},
        {"EmptyFile", Login, Password, "", ""},
        {"CrLines", Login, Password, "a\rb", "a%0A%0Db%0A%0D"},
    };
    for (const Case& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.Write("Export-0.txt", c.file);
        LoopbackServer server({LoopbackServer::Answer(HttpReply("OK!"))});
        Aim(server.Port());
        auto body = std::make_shared<UploadBody>(c.login, c.password, path);
        ASSERT_TRUE(body->FileStatus().Ok());
        client.SetBody(body);
        events.clear();
        Run();

        EXPECT_EQ(events, (std::vector<std::string>{"headers", "input:OK!", "done", "disconnect"})) << c.name;
        auto records = server.Finish();
        ASSERT_EQ(records.size(), 1u);
        const std::string expectedBody = "AUTH_USER=" + UrlEncode(c.login) +
                                         "&AUTH_PW=" + UrlEncode(c.password) + "&filename=+" +
                                         UrlEncode(path) + "&content=" + c.content;
        EXPECT_EQ(records[0].request, Request("www.example.com", expectedBody)) << c.name;
        EXPECT_EQ(records[0].afterRequest, "") << c.name;
    }
}

TEST_F(HttpClientTest, LargeUploadArrivesWhole) {
    std::mt19937 random(11);
    const char* pieces[] = {"Kunde", "\t", "12,50", " ", "\r\n", "\n", "\r", "M\xC3\xBCller", "\x01"};
    std::string file;
    while (file.size() < 6'000'000)
        file += pieces[random() % std::size(pieces)];
    ScratchFolder folder;
    const std::string path = folder.Write("Export-0.txt", file);
    LoopbackServer server({LoopbackServer::Answer(HttpReply("OK!"))});
    Aim(server.Port());
    client.SetBody(std::make_shared<UploadBody>(Login, Password, path));
    Run();

    EXPECT_EQ(events, (std::vector<std::string>{"headers", "input:OK!", "done", "disconnect"}));
    auto records = server.Finish();
    ASSERT_EQ(records.size(), 1u);
    const std::string expected =
        Request("www.example.com", UploadBodyPrefix(Login, Password, path) + EncodeContent(file));
    EXPECT_EQ(records[0].request.size(), expected.size());
    EXPECT_TRUE(records[0].request == expected);
    EXPECT_EQ(records[0].afterRequest, "");
}

TEST_F(HttpClientTest, HostHeaderIsTheDerivedHostName) {
    struct Case {
        std::string host, connectHost, hostHeader;
    };
    const Case cases[] = {
        {"www.", "www.", "www."}, // login name ending in "@"
        {"www.Example.COM", "www.Example.COM", "www.Example.COM"},
        // A name outside ASCII travels in its IDNA form, the only one DNS and HTTP know.
        {"www.b\xC3\xBC"
         "cher.de",
         "www.xn--bcher-kva.de", "www.xn--bcher-kva.de"},
        {"www.B\xC3\xBC"
         "cher.de",
         "www.xn--bcher-kva.de", "www.xn--bcher-kva.de"}, // mapped like a browser maps it
    };
    for (const Case& c : cases) {
        LoopbackServer server({LoopbackServer::Answer(HttpReply("OK!"))});
        Aim(server.Port(), c.host);
        client.SetTransferSetup(RouteTo(server.ConnectTo(c.connectHost)));
        client.SetBody(std::make_shared<StringBody>("x=1"));
        events.clear();
        Run();
        EXPECT_EQ(events.back(), "disconnect") << c.host << ": " << errorText;
        auto records = server.Finish();
        ASSERT_EQ(records.size(), 1u) << c.host;
        EXPECT_EQ(records[0].request, Request(c.hostHeader, "x=1"));
    }
}

struct ReplyCase {
    const char* name;
    LoopbackServer::Script script;
    std::vector<std::string> events;
    std::string error = {}; // the text of the error event, German with libcurl's code
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class HttpClientReplyTest : public HttpClientTest, public testing::WithParamInterface<ReplyCase> {};

// How each shape of answer, whole or broken, turns into events: only the body counts, and a
// connection that ends before the response is complete is an error, never an endless wait.
TEST_P(HttpClientReplyTest, EventsFollowTheAnswer) {
    LoopbackServer server({GetParam().script});
    Aim(server.Port());
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();

    EXPECT_EQ(events, GetParam().events);
    if (events.size() >= 2 && events[events.size() - 2] == "error") {
        EXPECT_EQ(errorText, GetParam().error + " " + DirectTestRouteNote);
        EXPECT_EQ(errorText.find(Password), std::string::npos);
    }
    auto records = server.Finish();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].request, TestLogonRequest);
}

using Connection = LoopbackServer::Connection;

// Windows' sockets (Wine's too) report a reset before any byte as the end of the data.
#ifdef _WIN32
constexpr const char* ResetBeforeAnswerText = "Der Server hat die Verbindung ohne Antwort beendet (libcurl-Fehler 52).";
#else
constexpr const char* ResetBeforeAnswerText = "Fehler beim Empfangen der Antwort (libcurl-Fehler 56).";
#endif

INSTANTIATE_TEST_SUITE_P(
    Answers, HttpClientReplyTest,
    testing::Values(
        ReplyCase{"OkWithMoreText",
                  LoopbackServer::Answer(HttpReply("OK!\nDaten gespeichert.")),
                  {"headers", "input:OK!\nDaten gespeichert.", "done", "disconnect"}},
        ReplyCase{"EmptyBody", LoopbackServer::Answer(HttpReply("")), {"headers", "done", "disconnect"}},
        ReplyCase{"Chunked",
                  LoopbackServer::Answer("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                         "3\r\nOK!\r\n5\r\n mehr\r\n0\r\n\r\n"),
                  {"headers", "input:OK!", "input: mehr", "done", "disconnect"}},
        ReplyCase{"EndedByClose",
                  LoopbackServer::AnswerAndClose("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nOK!"),
                  {"headers", "input:OK!", "done", "disconnect"}},
        ReplyCase{"ErrorStatusStillHasABody",
                  LoopbackServer::Answer(HttpReply("Interner Fehler", "500 Internal Server Error")),
                  {"headers", "input:Interner Fehler", "done", "disconnect"}},
        ReplyCase{"RedirectIsNotFollowed",
                  LoopbackServer::Answer("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\n"
                                         "Content-Length: 3\r\n\r\nweg"),
                  {"headers", "input:weg", "done", "disconnect"}},
        ReplyCase{"InterimContinue",
                  LoopbackServer::Answer("HTTP/1.1 100 Continue\r\n\r\n" + HttpReply("OK!")),
                  {"headers", "input:OK!", "done", "disconnect"}},
        ReplyCase{"ResetBeforeAnswer",
                  [](Connection& connection) {
                      connection.ReadRequest();
                      connection.Reset();
                  },
                  {"error", "disconnect"},
                  ResetBeforeAnswerText},
        ReplyCase{"ClosedWithoutAnswer",
                  [](Connection& connection) { connection.ReadRequest(); },
                  {"error", "disconnect"},
                  "Der Server hat die Verbindung ohne Antwort beendet (libcurl-Fehler 52)."},
        ReplyCase{"ClosedInTheHeaders",
                  LoopbackServer::AnswerAndClose("HTTP/1.1 200 OK\r\nContent-Le"),
                  {"error", "disconnect"},
                  "Die Verbindung wurde vor dem Ende der Antwort geschlossen."},
        ReplyCase{"ClosedAfterTheStatusLine",
                  LoopbackServer::AnswerAndClose("HTTP/1.1 200 OK\r\n"),
                  {"error", "disconnect"},
                  "Die Verbindung wurde vor dem Ende der Antwort geschlossen."},
        ReplyCase{"ClosedInTheStatusLine",
                  LoopbackServer::AnswerAndClose("HTTP/1.1 20"),
                  {"error", "disconnect"},
                  "Der Server hat die Verbindung ohne Antwort beendet (libcurl-Fehler 52)."},
        ReplyCase{"ClosedInTheBody",
                  LoopbackServer::AnswerAndClose("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nOK!"),
                  {"headers", "input:OK!", "error", "disconnect"},
                  "Die Antwort des Servers ist unvollständig (libcurl-Fehler 18)."},
        ReplyCase{"ClosedInAChunk",
                  LoopbackServer::AnswerAndClose("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                 "3\r\nOK!\r\n"),
                  {"headers", "input:OK!", "error", "disconnect"},
                  "Die Antwort des Servers ist unvollständig (libcurl-Fehler 18)."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, BodyInTwoBlocksGivesTwoInputs) {
    LoopbackServer server({[](Connection& connection) {
        connection.ReadRequest();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nOK");
        connection.WaitForRelease(); // until the client has reported the first block
        connection.Send("!\nNeu");
        connection.ReadToClose();
    }});
    Aim(server.Port());
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    auto record = client.OnInput;
    client.OnInput = [&](const char* data, std::size_t size) {
        record(data, size);
        server.Release();
    };
    Run();

    EXPECT_EQ(events,
              (std::vector<std::string>{"headers", "input:OK", "input:!\nNeu", "done", "disconnect"}));
    EXPECT_EQ(server.Finish().size(), 1u);
}

// An answer longer than the limit ends the transfer as soon as it passes it: no byte beyond the limit
// is reported, so an endless answer cannot fill the memory, and the failure says what happened.
TEST_F(HttpClientTest, AnswerLongerThanTheLimitEndsTheTransfer) {
    struct Case {
        const char* name;
        std::uint64_t limit;
        std::size_t length;
        const char* failure; // none: the answer is taken whole
    };
    const Case cases[] = {
        {"no limit", 0, 3 * 1024 * 1024, nullptr},
        {"exactly the limit", 1000, 1000, nullptr},
        {"one byte more", 1000, 1001,
         "Die Antwort des Servers ist größer als 1000 Bytes; die Verbindung wurde abgebrochen."},
        {"64 MiB against 1 MiB", 1024 * 1024, 64 * 1024 * 1024,
         "Die Antwort des Servers ist größer als 1 MiB; die Verbindung wurde abgebrochen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        errorText.clear();
        std::string body = "OK!";
        body.resize(c.length, 'x');
        LoopbackServer server({[&body](Connection& connection) {
            connection.ReadRequest();
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
            connection.Send(body); // stops where the client has closed
            connection.ReadToClose();
        }});
        Aim(server.Port());
        client.SetAnswerLimit(c.limit);
        client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
        std::string tooLong;
        client.OnAnswerTooLong = [&](const std::string& message) {
            events.push_back("too long");
            tooLong = message;
            Quit();
        };
        std::uint64_t received = 0;
        client.OnInput = [&](const char*, std::size_t size) { received += size; };
        Run();
        server.Finish();

        if (c.failure) {
            EXPECT_EQ(events, (std::vector<std::string>{"headers", "too long", "disconnect"}));
            EXPECT_EQ(tooLong, c.failure);
            EXPECT_LE(received, c.limit);
        } else {
            EXPECT_EQ(events, (std::vector<std::string>{"headers", "done", "disconnect"}));
            EXPECT_EQ(received, c.length);
        }
        EXPECT_FALSE(client.Active());
    }
}

TEST_F(HttpClientTest, RefusedConnectionIsAnErrorWithoutDisconnect) {
    RefusingPort port;
    Aim(port.Port());
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"error"}));
    // German, with libcurl's code for support.
    EXPECT_EQ(errorText, "Keine Verbindung zum Server möglich (libcurl-Fehler 7). Verbindung direkt, ohne "
                         "Proxy-Server (Testaufbau).");
    EXPECT_FALSE(client.Active());
}

// Through a proxy the request line carries the whole URL; every other byte is the one a direct
// request has, and libcurl's "Proxy-Connection" header stays out. The route is looked up once per URL.
TEST_F(HttpClientTest, ThroughAProxyOnlyTheRequestLineChanges) {
    LoopbackServer proxy(
        {LoopbackServer::Answer(HttpReply("OK!")), LoopbackServer::Answer(HttpReply("OK!"))});
    std::vector<std::string> lookups;
    client.SetProxyLookup([&](const std::string& url, const std::string& host) {
        lookups.push_back(url + " " + host);
        return ProxyRoute{"http://127.0.0.1:" + std::to_string(proxy.Port()), "Testaufbau"};
    });
    client.SetHost("www.example.com");
    client.SetPath(std::string(PortalScriptPath));
    for (int run = 0; run < 2; ++run) {
        client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
        Run();
    }

    EXPECT_EQ(events, (std::vector<std::string>{"headers", "input:OK!", "done", "disconnect", "headers",
                                                "input:OK!", "done", "disconnect"}));
    EXPECT_EQ(lookups,
              (std::vector<std::string>{"http://www.example.com/tivra/duvelin/index.php www.example.com"}));
    auto records = proxy.Finish();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.request, "POST http://www.example.com/tivra/duvelin/index.php HTTP/1.1\r\n"
                                  "Host: www.example.com\r\n"
                                  "Content-Length: 68\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\n"
                                  "\r\n"
                                  "AUTH_USER=max%40example%2Ecom&AUTH_PW=geheim&filename=+&content=TEST");
        EXPECT_TRUE(record.closedByClient);
    }
}

// A proxy that asks for a login gets none; its answer is not taken for the portal's.
TEST_F(HttpClientTest, ProxyAskingForALoginIsAFailureOfItsOwn) {
    LoopbackServer proxy({LoopbackServer::Answer(
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"Firma\"\r\n"
        "Content-Length: 9\r\n\r\nAnmelden!")});
    client.SetProxyLookup([&](const std::string&, const std::string&) {
        return ProxyRoute{"http://127.0.0.1:" + std::to_string(proxy.Port()), "Testaufbau"};
    });
    client.SetHost("www.example.com");
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"error", "disconnect"}));
    EXPECT_EQ(errorText, "Der Proxy-Server verlangt eine Anmeldung (HTTP 407). Verbindung über den "
                         "Proxy-Server http://127.0.0.1:" +
                             std::to_string(proxy.Port()) + " (Testaufbau).");
    EXPECT_EQ(proxy.Finish().size(), 1u);
}

// A proxy that cannot be reached is named in the failure, without the credentials it carries.
TEST_F(HttpClientTest, FailureThroughAProxyNamesTheProxy) {
    RefusingPort port;
    const std::string proxy = "127.0.0.1:" + std::to_string(port.Port());
    client.SetProxyLookup([&](const std::string&, const std::string&) {
        return ProxyRoute{"http://anna:geheim@" + proxy, "Umgebungsvariable http_proxy"};
    });
    client.SetHost("www.example.com");
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"error"}));
    EXPECT_EQ(errorText, "Keine Verbindung zum Server möglich (libcurl-Fehler 7). Verbindung über den "
                         "Proxy-Server http://" +
                             proxy + " (Umgebungsvariable http_proxy).");
}

// A proxy lookup that takes as long as the test wants, as a configuration script that is slow to fetch
// does: it gives `route` once released. Its state outlives the test's objects, since the client lets a
// lookup it no longer waits for run out on its thread.
class SlowLookup {
public:
    explicit SlowLookup(ProxyRoute route) : state_(std::make_shared<State>()) { state_->route = route; }
    ~SlowLookup() { Release(); }

    HttpClient::ProxyLookup Lookup() const {
        return [state = state_](const std::string&, const std::string&) {
            std::unique_lock<std::mutex> lock(state->mutex);
            state->started = true;
            state->changed.wait(lock, [&] { return state->released; });
            state->returned = true;
            state->changed.notify_all();
            return state->route;
        };
    }
    void Release() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }
    // Waits until the lookup has given its route (or would have, had it been asked).
    bool WaitUntilReturned() {
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(10),
                                        [&] { return state_->returned || !state_->started; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false, released = false, returned = false;
        ProxyRoute route;
    };
    std::shared_ptr<State> state_;
};

// A window that asks to be repainted every 20 ms and counts how often it was: proof that the event
// loop went on and windows kept repainting.
class Repaints : public QWidget {
public:
    Repaints() {
        resize(40, 40);
        show();
        QObject::connect(&timer, &QTimer::timeout, this, [this] { update(); });
        timer.start(20);
    }
    int count = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++count; }

private:
    QTimer timer;
};

// A lookup that never ends in time (a configuration script whose server accepts and never answers)
// counts against the exchange's total limit: the exchange fails at the limit, naming where the proxy
// was being looked for, while the event loop keeps running. The late route is dropped, not used.
TEST_F(HttpClientTest, SlowProxyLookupCountsAgainstTheLimitWhileTheLoopRuns) {
    LoopbackServer proxy({});
    SlowLookup lookup({"http://127.0.0.1:" + std::to_string(proxy.Port()), "Testaufbau"});
    client.SetProxyLookup(lookup.Lookup(), "Konfigurationsskript http://wpad/wpad.dat");
    client.SetTotalLimit(std::chrono::milliseconds(1000), 1024 * 1024);
    client.SetHost("www.example.com");
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Repaints ticks;
    QElapsedTimer clock;
    clock.start();
    Run();
    const qint64 elapsed = clock.elapsed();

    EXPECT_EQ(events, (std::vector<std::string>{"error"}));
    EXPECT_EQ(errorText, "Die Übertragung an das Portal hat länger als 1 Sekunden gedauert; die Verbindung "
                         "wurde abgebrochen. Der Proxy-Server wurde noch gesucht (Konfigurationsskript "
                         "http://wpad/wpad.dat).");
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 5000);
    EXPECT_GE(ticks.count, 20) << "the window did not repaint during the lookup";
    EXPECT_FALSE(client.Active());

    lookup.Release();
    ASSERT_TRUE(lookup.WaitUntilReturned());
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(events, (std::vector<std::string>{"error"}));
    EXPECT_TRUE(proxy.Finish().empty()) << "the route of an abandoned lookup was used";
}

// Without a limit the exchange waits for the lookup, with the event loop running, and then takes the
// route it gave. Closing the connection during a lookup ends the transfer without a word.
TEST_F(HttpClientTest, ExchangeGoesOnWhenTheLookupGivesItsRoute) {
    LoopbackServer proxy({LoopbackServer::Answer(HttpReply("OK!"))});
    SlowLookup lookup({"http://127.0.0.1:" + std::to_string(proxy.Port()), "Testaufbau"});
    client.SetProxyLookup(lookup.Lookup());
    client.SetHost("www.example.com");
    client.SetPath(std::string(PortalScriptPath));
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Repaints ticks;
    QTimer::singleShot(300, [&] {
        EXPECT_TRUE(client.Active());
        lookup.Release();
    });
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"headers", "input:OK!", "done", "disconnect"}));
    EXPECT_GE(ticks.count, 5);
    auto records = proxy.Finish();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].request.substr(0, records[0].request.find("\r\n")),
              "POST http://www.example.com/tivra/duvelin/index.php HTTP/1.1");

    SlowLookup never({"http://127.0.0.1:1", "Testaufbau"});
    client.SetProxyLookup(never.Lookup());
    events.clear();
    client.Start();
    EXPECT_TRUE(client.Active());
    client.CloseConnection();
    EXPECT_FALSE(client.Active());
    never.Release();
    ASSERT_TRUE(never.WaitUntilReturned());
    QEventLoop settle;
    QTimer::singleShot(100, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(events, std::vector<std::string>{});
}

// A proxy that asks for a login gets the user and password of its setting with the request (Basic),
// percent-escapes decoded once; it passes the request on unchanged, and its refusal never reaches the
// handlers as an answer. A wrong password ends in the failure of a refused login, which shows the
// proxy without its login.
TEST_F(HttpClientTest, ProxyLoginFromTheSetting) {
    const std::string challenge =
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"Firma\"\r\n"
        "Content-Length: 9\r\n\r\nAnmelden!";
    struct Case {
        const char* name;
        bool accepted;
    };
    for (const Case& c : {Case{"RightPassword", true}, Case{"WrongPassword", false}}) {
        LoopbackServer proxy({LoopbackServer::Answer(c.accepted ? HttpReply("OK!") : challenge)});
        const std::string address = "127.0.0.1:" + std::to_string(proxy.Port());
        client.SetProxyLookup([&](const std::string&, const std::string&) {
            return ProxyRoute{"http://hans:ge%2F%23%3F%40heim%2541@" + address,
                              "Umgebungsvariable http_proxy"};
        });
        client.SetHost("www.example.com");
        client.SetPath(std::string(PortalScriptPath));
        client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
        events.clear();
        errorText.clear();
        Run();
        const auto records = proxy.Finish();

        ASSERT_EQ(records.size(), 1u) << c.name;
        const std::string body = "AUTH_USER=max%40example%2Ecom&AUTH_PW=geheim&filename=+&content=TEST";
        EXPECT_EQ(records[0].request, "POST http://www.example.com/tivra/duvelin/index.php HTTP/1.1\r\n"
                                      "Host: www.example.com\r\n"
                                      // base64 of "hans:ge/#?@heim%41": decoded once, not twice
                                      "Proxy-Authorization: Basic aGFuczpnZS8jP0BoZWltJTQx\r\n"
                                      "Content-Length: 68\r\n"
                                      "Content-Type: application/x-www-form-urlencoded\r\n"
                                      "\r\n" +
                                          body)
            << c.name;
        if (c.accepted) {
            EXPECT_EQ(events, (std::vector<std::string>{"headers", "input:OK!", "done", "disconnect"}));
        } else {
            EXPECT_EQ(events, (std::vector<std::string>{"error", "disconnect"}));
            EXPECT_EQ(errorText, "Der Proxy-Server verlangt eine Anmeldung (HTTP 407). Verbindung über den "
                                 "Proxy-Server http://" +
                                     address + " (Umgebungsvariable http_proxy).");
        }
    }
}

#ifdef _WIN32
// The current user's Internet settings as Windows keeps them (and Wine's WinHTTP reads them): the
// binary value DefaultConnectionSettings, with flags for a fixed proxy and a configuration script. The
// value the user had is put back at the end.
class InternetSettings {
public:
    InternetSettings(const std::string& proxy, const std::string& bypass, const std::string& scriptUrl) {
        RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        &key_, nullptr);
        DWORD size = 0;
        if (RegQueryValueExW(key_, ValueName, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
            saved_.resize(size);
            RegQueryValueExW(key_, ValueName, nullptr, nullptr, saved_.data(), &size);
            hadValue_ = true;
        }
        std::string value;
        auto dword = [&value](std::uint32_t number) {
            for (int i = 0; i < 4; ++i)
                value += char((number >> (8 * i)) & 0xFF);
        };
        dword(0x46); // the layout's mark
        dword(1);    // counts the changes
        dword((proxy.empty() ? 1u : 2u) | (scriptUrl.empty() ? 0u : 4u));
        for (const std::string* text : {&proxy, &bypass, &scriptUrl}) {
            dword(std::uint32_t(text->size()));
            value += *text;
        }
        value.append(32, '\0');
        RegSetValueExW(key_, ValueName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(value.data()),
                       DWORD(value.size()));
    }
    ~InternetSettings() {
        if (hadValue_)
            RegSetValueExW(key_, ValueName, 0, REG_BINARY, saved_.data(), DWORD(saved_.size()));
        else
            RegDeleteValueW(key_, ValueName);
        RegCloseKey(key_);
    }

private:
    static constexpr const wchar_t* KeyPath =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const wchar_t* ValueName = L"DefaultConnectionSettings";
    HKEY key_ = nullptr;
    std::vector<BYTE> saved_;
    bool hadValue_ = false;
};

// The proxy of the user's Internet settings carries the request; a host among the exceptions goes
// direct, and its failure says so.
TEST_F(HttpClientTest, WindowsInternetSettingsGiveTheProxy) {
    LoopbackServer proxy({LoopbackServer::Answer(HttpReply("OK!"))});
    InternetSettings settings("127.0.0.1:" + std::to_string(proxy.Port()), "<local>;*.intern", "");
    client.SetProxyLookup(nullptr);
    client.SetHost("www.example.com");
    client.SetPath(std::string(PortalScriptPath));
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"headers", "input:OK!", "done", "disconnect"}));
    auto records = proxy.Finish();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].request.substr(0, records[0].request.find("\r\n")),
              "POST http://www.example.com/tivra/duvelin/index.php HTTP/1.1");

    RefusingPort refusing;
    events.clear();
    client.SetHost("portal.intern");
    client.SetTransferSetup(RouteTo("portal.intern:80:127.0.0.1:" + std::to_string(refusing.Port())));
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();
    EXPECT_EQ(errorText, "Keine Verbindung zum Server möglich (libcurl-Fehler 7). Verbindung direkt, ohne "
                         "Proxy-Server (Ausnahme in den Interneteinstellungen).");
}

// A configuration script, fetched and run by WinHTTP, names the proxy.
TEST_F(HttpClientTest, WindowsConfigurationScriptGivesTheProxy) {
    LoopbackServer proxy({LoopbackServer::Answer(HttpReply("OK!"))});
    const std::string script =
        "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:" + std::to_string(proxy.Port()) +
        "\"; }";
    const auto serveScript = LoopbackServer::AnswerAndClose(
        "HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\nContent-Length: " +
        std::to_string(script.size()) + "\r\nConnection: close\r\n\r\n" + script);
    LoopbackServer scripts({serveScript, serveScript});
    const std::string scriptUrl = "http://127.0.0.1:" + std::to_string(scripts.Port()) + "/proxy.pac";
    InternetSettings settings("", "", scriptUrl);
    client.SetProxyLookup(nullptr);
    client.SetHost("www.example.com");
    client.SetPath(std::string(PortalScriptPath));
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"headers", "input:OK!", "done", "disconnect"}));
    auto records = proxy.Finish();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].request.substr(0, records[0].request.find("\r\n")),
              "POST http://www.example.com/tivra/duvelin/index.php HTTP/1.1");
    auto fetched = scripts.Finish();
    ASSERT_FALSE(fetched.empty());
    EXPECT_EQ(fetched[0].request.substr(0, fetched[0].request.find("\r\n")), "GET /proxy.pac HTTP/1.1");
}

// A configuration script whose server accepts the connection and never answers: the lookup counts
// against the exchange's limit, the exchange fails at the limit and names the script it was fetching,
// and the window repaints meanwhile. The script's address reaches the log without its query.
TEST_F(HttpClientTest, WindowsScriptThatNeverAnswersIsBoundedByTheLimit) {
    LoopbackServer scripts({[](LoopbackServer::Connection& connection) {
        connection.ReadRequest();
        connection.WaitForRelease();
    }});
    const std::string scriptUrl = "http://127.0.0.1:" + std::to_string(scripts.Port());
    InternetSettings settings("", "", scriptUrl + "/proxy.pac?token=geheim");
    client.SetProxyLookup(nullptr);
    client.SetTotalLimit(std::chrono::milliseconds(2000), 1024 * 1024);
    client.SetHost("www.example.com");
    client.SetPath(std::string(PortalScriptPath));
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Repaints ticks;
    QElapsedTimer clock;
    clock.start();
    Run();
    const qint64 elapsed = clock.elapsed();
    scripts.Release();

    EXPECT_EQ(events, (std::vector<std::string>{"error"}));
    EXPECT_EQ(errorText, "Die Übertragung an das Portal hat länger als 2 Sekunden gedauert; die Verbindung "
                         "wurde abgebrochen. Der Proxy-Server wurde noch gesucht (Konfigurationsskript " +
                             scriptUrl + "/proxy.pac).");
    EXPECT_LT(elapsed, 6000);
    EXPECT_GE(ticks.count, 20) << "the window did not repaint during the lookup";
    auto fetched = scripts.Finish();
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].request.substr(0, fetched[0].request.find("\r\n")),
              "GET /proxy.pac?token=geheim HTTP/1.1");
}
#endif

// The portal may never answer; the waiting side then closes the connection itself.
TEST_F(HttpClientTest, ForcedCloseEndsAWaitForAnAnswerThatNeverComes) {
    LoopbackServer server({[this](Connection& connection) {
        connection.ReadRequest();
        QMetaObject::invokeMethod(
            &client,
            [this] {
                EXPECT_TRUE(client.Active());
                client.CloseConnection();
                Quit();
            },
            Qt::QueuedConnection);
        connection.ReadToClose();
    }});
    Aim(server.Port());
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();

    EXPECT_EQ(events, std::vector<std::string>{});
    EXPECT_FALSE(client.Active());
    auto records = server.Finish();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].request, TestLogonRequest);
    EXPECT_TRUE(records[0].closedByClient);
}

// The upload dialog closes the connection in its done-input handler; the disconnect still follows.
TEST_F(HttpClientTest, ClosingInTheDoneHandlerKeepsTheDisconnect) {
    LoopbackServer server({LoopbackServer::Answer(HttpReply("OK!"))});
    Aim(server.Port());
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    client.OnDoneInput = [this] {
        events.push_back("done");
        client.CloseConnection();
        Quit();
    };
    Run();
    EXPECT_EQ(events, (std::vector<std::string>{"headers", "input:OK!", "done", "disconnect"}));
}

// A forced close while the response is still coming drops what that transfer had not yet reported.
TEST_F(HttpClientTest, ClosingInTheHeadersHandlerReportsNothingMore) {
    LoopbackServer server({[](Connection& connection) {
        connection.ReadRequest();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nO"); // the rest never comes
        connection.ReadToClose();
    }});
    Aim(server.Port());
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    client.OnProcessHeaders = [this] {
        events.push_back("headers");
        client.CloseConnection();
        Quit();
    };
    Run();
    QCoreApplication::processEvents(); // anything still queued would come out here
    EXPECT_EQ(events, (std::vector<std::string>{"headers"}));
    EXPECT_FALSE(client.Active());
    EXPECT_TRUE(server.Finish()[0].closedByClient);
}

TEST_F(HttpClientTest, EveryRequestUsesANewConnection) {
    LoopbackServer server(
        {LoopbackServer::Answer(HttpReply("OK!")), LoopbackServer::Answer(HttpReply("OK!"))});
    Aim(server.Port());
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();
    client.SetBody(std::make_shared<StringBody>(TestLogonBody(Login, Password)));
    Run();

    EXPECT_EQ(events, (std::vector<std::string>{"headers", "input:OK!", "done", "disconnect", "headers",
                                                "input:OK!", "done", "disconnect"}));
    auto records = server.Finish();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.request, TestLogonRequest);
        EXPECT_EQ(record.afterRequest, "");
        EXPECT_TRUE(record.closedByClient);
    }
}

// A file that changes after it was measured no longer fits its Content-Length: the transfer is
// abandoned with the file error instead of being completed with other content.
TEST_F(HttpClientTest, FileChangedWhileSendingFailsTheTransfer) {
    ScratchFolder folder;
    const std::string path = folder.Write("Export-0.txt", "Zeile 1\nZeile 2\n");
    auto body = std::make_shared<UploadBody>(Login, Password, path);
    folder.Write("Export-0.txt", "Zeile 1\n");

    LoopbackServer server({[](Connection& connection) {
        connection.ReadRequest();
    }});
    Aim(server.Port());
    client.SetBody(body);
    Run();

    EXPECT_EQ(events, (std::vector<std::string>{"error", "disconnect"}));
    EXPECT_EQ(errorText, "ERROR! (" + path + ") IORESULT:100");
    EXPECT_EQ(body->FileStatus().Code(), FileChangedIoError);
    auto records = server.Finish();
    ASSERT_EQ(records.size(), 1u);
    // The server never got the announced number of bytes.
    EXPECT_LT(records[0].request.size(), Request("www.example.com", std::string(body->Length(), 'x')).size());
}

} // namespace
} // namespace duvelin
