#include "WireHeader.h"
#include "upload/PortalRequest.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace duvelin {
namespace {

TEST(DerivePortalTarget, AcceptedNames) {
    struct Case {
        std::string login, domain;
    };
    const Case cases[] = {
        {"max@example.com", "example.com"},
        {"Max@Example.COM", "Example.COM"}, // no case change
        {"max@", ""},                       // the host name is "www." alone
        {"@example.com", "example.com"},
        {"max.muster-1@sub-domain.example.org", "sub-domain.example.org"},
        {"max@b\xC3\xBC"
         "cher.de",
         "b\xC3\xBC"
         "cher.de"}, // bytes from 0x80 up stay as typed
    };
    for (const Case& c : cases) {
        auto target = DerivePortalTarget(c.login);
        ASSERT_TRUE(target) << c.login;
        EXPECT_EQ(target->domainPart, c.domain);
        EXPECT_EQ(target->hostName, "www." + c.domain);
        EXPECT_EQ(target->siteAddress, "http://www." + c.domain);
        EXPECT_EQ(target->port, 80);
        EXPECT_EQ(target->path, "/tivra/duvelin/index.php");
    }
}

TEST(DerivePortalTarget, RefusesNamesWithoutAPlainHostName) {
    const std::string refused[] = {
        "",
        "max",
        "max.example.com",
        "max@a@example.com",    // a second "@" would name user info in an address
        "max@example.com:8080", // another port
        "max@example.com/evil", // another path
        "max@example.com?x=1",
        "max@example.com#x",
        "max@exa mple.com",
        "max@example.com\r\nX-Evil: 1", // a header line of its own
        "max@example.com\t",
        std::string("max@example.com\0evil.org", 25),
        "max@ex_ample.com",
        "max@example.com%0D",
        "max@[::1]",
    };
    for (const std::string& login : refused)
        EXPECT_FALSE(DerivePortalTarget(login)) << login;
}

TEST(InvalidLoginMessage, NamesTheLogin) {
    EXPECT_EQ(InvalidLoginMessage("max.example.com"),
              "Der Benutzername max.example.com ist ungültig! Bitte prüfen Sie den Text nach dem @-Zeichen");
}

TEST(RequestBody, TestLogonEncodesCredentialsAndEndsWithTheTestContent) {
    const std::string body = TestLogonBody("max@example.com", "ge&heim=1 +%");
    EXPECT_EQ(body, "AUTH_USER=max%40example%2Ecom&AUTH_PW=ge%26heim%3D1%20%2B%25&filename=+&content=TEST");
    // However the password looks, the body has exactly four parameters.
    EXPECT_EQ(std::count(body.begin(), body.end(), '&'), 3);
    EXPECT_EQ(std::count(body.begin(), body.end(), '='), 4);
}

TEST(RequestBody, UploadPrefixPutsThePlusBeforeTheEncodedPath) {
    EXPECT_EQ(UploadBodyPrefix("a@b.de", "", "C:\\Daten\\Export-0.txt"),
              "AUTH_USER=a%40b%2Ede&AUTH_PW=&filename=+C%3A%5CDaten%5CExport%2D0%2Etxt&content=");
    EXPECT_EQ(UploadBodyPrefix("", "", ""), "AUTH_USER=&AUTH_PW=&filename=+&content=");
}

TEST(WireHeader, HasTheFourLinesInOrderAndNothingElse) {
    auto target = DerivePortalTarget("max@example.com");
    ASSERT_TRUE(target);
    EXPECT_EQ(WireHeader(*target, 63), "POST /tivra/duvelin/index.php HTTP/1.1\r\n"
                                       "Host: www.example.com\r\n"
                                       "Content-Length: 63\r\n"
                                       "Content-Type: application/x-www-form-urlencoded\r\n"
                                       "\r\n");
    EXPECT_NE(WireHeader(*target, 5000000000ULL).find("\r\nContent-Length: 5000000000\r\n"),
              std::string::npos);
}

// The parts the HTTP client sets one by one, and the Host header's value: HTTP's own port stays out.
TEST(RequestUrlFor, PartsAndAuthority) {
    struct Case {
        std::string host;
        int port;
        std::string path;
        std::string expectedPort, authority;
    };
    const Case cases[] = {
        {"www.example.com", 80, "/tivra/duvelin/index.php", "", "www.example.com"},
        {"www.example.com", 8080, "/tivra/duvelin/index.php", "8080", "www.example.com:8080"},
        {"www.", 80, "/tivra/duvelin/index.php", "", "www."},
        {"www.xn--bcher-kva.de", 443, "/", "443", "www.xn--bcher-kva.de:443"},
        {"127.0.0.1", 1, "/x?y", "1", "127.0.0.1:1"},
        {"www.example.com", 0, "/", "0", "www.example.com:0"}, // refused by libcurl, not here
    };
    for (const Case& c : cases) {
        const RequestUrl url = RequestUrlFor(c.host, c.port, c.path);
        EXPECT_EQ(url.scheme, "http") << c.host << ":" << c.port;
        EXPECT_EQ(url.host, c.host) << c.host << ":" << c.port;
        EXPECT_EQ(url.port, c.expectedPort) << c.host << ":" << c.port;
        EXPECT_EQ(url.path, c.path) << c.host << ":" << c.port;
        EXPECT_EQ(url.Authority(), c.authority) << c.host << ":" << c.port;
    }
}

TEST(Reply, OnlyABodyStartingWithOkCounts) {
    struct Case {
        std::string block;
        bool accepted;
    };
    const Case cases[] = {
        {"OK!", true},  {"OK!\nDaten gespeichert", true},
        {"ok!", false}, {" OK!", false},
        {"OK", false},  {"", false},
        {"OK?", false}, {"<html>Internal Server Error</html>", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplyAccepted(ReplyTextOf(c.block)), c.accepted) << c.block;
    }
    EXPECT_FALSE(ReplyAccepted("OK!!"));
}

} // namespace
} // namespace duvelin
