// Ending an exchange while the portal's host name is still being looked up. Runs inside a private
// network namespace (resolver-namespace.sh) whose resolver asks 127.0.0.1:53, where this test holds a
// port that takes the queries and never answers, so the lookup outlasts the test by far. If ending the
// exchange waited for the lookup, the test would hang until CTest's time limit fails it.
#include "TestMessageBoxes.h"
#include "ui/EventLoop.h"
#include "upload/DataUpload.h"
#include "upload/HttpClient.h"

#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace duvelin {
namespace {

// A DNS port on 127.0.0.1:53 that reads queries and never answers. Calls `onQuery` (on its own
// thread) when the first query arrives.
class SilentNameServer {
public:
    explicit SilentNameServer(std::function<void()> onQuery) {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        bound_ = true;
        thread_ = std::thread([this, onQuery = std::move(onQuery)] {
            char query[512];
            if (::recv(socket_, query, sizeof query, 0) > 0)
                onQuery();
        });
    }
    ~SilentNameServer() {
        if (thread_.joinable()) {
            ::shutdown(socket_, SHUT_RDWR); // ends a recv still waiting
            thread_.join();
        }
        if (socket_ >= 0)
            ::close(socket_);
    }
    bool Bound() const { return bound_; }

private:
    int socket_ = -1;
    bool bound_ = false;
    std::thread thread_;
};

TEST(Resolver, CancelDuringTheLookupEndsTheExchangeAtOnce) {
    if (!std::getenv("DUVELIN_SILENT_RESOLVER"))
        GTEST_SKIP() << "needs the private namespace of resolver-namespace.sh";
    TestMessageBoxes boxes;
    auto dialog = std::make_unique<TFDataUpload>(boxes, nullptr);
    bool queried = false;
    SilentNameServer nameServer([&] {
        queried = true;
        QMetaObject::invokeMethod(dialog->BtnCancel, &QPushButton::click, Qt::QueuedConnection);
    });
    ASSERT_TRUE(nameServer.Bound()) << "port 53 on 127.0.0.1 is taken or not allowed";

    dialog->LoginName = "anna@firma.example";
    dialog->show();
    dialog->DoHttpUpload(); // returns once Cancel is handled
    EXPECT_TRUE(queried);
    EXPECT_TRUE(dialog->HTTPClient->Active()); // the lookup is still under way
    dialog.reset();                            // and must not be waited for
    EXPECT_EQ(boxes.shown.size(), 0u);
}

TEST(Resolver, DestroyingTheClientDuringTheLookupDoesNotWait) {
    if (!std::getenv("DUVELIN_SILENT_RESOLVER"))
        GTEST_SKIP() << "needs the private namespace of resolver-namespace.sh";
    auto client = std::make_unique<HttpClient>();
    bool queried = false;
    SilentNameServer nameServer([&] {
        QMetaObject::invokeMethod(
            client.get(), [&] { queried = true; }, Qt::QueuedConnection);
    });
    ASSERT_TRUE(nameServer.Bound());
    client->SetHost("www.firma.example");
    client->SetPath("/tivra/duvelin/index.php");
    client->Start();
    WaitFor(queried);
    client.reset();
}

} // namespace
} // namespace duvelin
