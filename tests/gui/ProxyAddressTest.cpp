#include "upload/ProxyAddress.h"

#include <gtest/gtest.h>
#include <string>

namespace duvelin {
namespace {

// Proxy addresses as the environment or the Internet settings give them, with passwords that hold the
// characters that end a URL's authority ("/", "?", "#"), a second "@" and percent-escapes. What the log
// shows never holds the password; an address the parser refuses shows as the fixed placeholder.
TEST(ProxyAddress, LogShowsTheAddressWithoutLogin) {
    struct Case {
        const char* address;
        const char* shown;
    };
    const Case cases[] = {
        {"http://proxy:3128", "http://proxy:3128"},
        {"http://proxy:3128/", "http://proxy:3128/"},
        {"proxy.firma.example:8080", "http://proxy.firma.example:8080"},
        {"http://anna:geheim@proxy:3128", "http://proxy:3128"},
        {"http://anna@proxy:3128", "http://proxy:3128"},
        {"http://anna:g%40heim@proxy:3128/", "http://proxy:3128/"},
        {"http://hans:ge%2Fheim@proxy:3128", "http://proxy:3128"},
        {"http://hans:ge%23%3F%40%25heim@proxy:3128", "http://proxy:3128"},
        {"anna:geheim@proxy:3128", "http://proxy:3128"},
        {"socks5://anna:geheim@alle:1080", "socks5://alle:1080"},
        {"http://anna:geheim@[::1]:3128", "http://[::1]:3128"},
        // The password ends the authority early: the rest is no address the parser takes.
        {"http://hans:ge/heim@proxy:3128", "<Adresse nicht lesbar>"},
        {"http://hans:ge?heim@proxy:3128", "<Adresse nicht lesbar>"},
        {"http://hans:ge#heim@proxy:3128", "<Adresse nicht lesbar>"},
        {"http://hans:ge@heim@proxy:3128", "<Adresse nicht lesbar>"},
        {"http://proxy:99999", "<Adresse nicht lesbar>"},
        {"http://", "<Adresse nicht lesbar>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressForLog(c.address), c.shown) << c.address;
}

// A configuration script's address may carry a token in its query; the log shows neither it nor a login.
TEST(ProxyAddress, ScriptAddressLosesLoginQueryAndFragment) {
    EXPECT_EQ(AddressForLog("http://anna:geheim@wpad.firma.example/proxy.pac?token=ge%2Fheim#x", true),
              "http://wpad.firma.example/proxy.pac");
    EXPECT_EQ(AddressForLog("http://wpad/wpad.dat", true), "http://wpad/wpad.dat");
    EXPECT_EQ(AddressForLog("http://hans:ge/heim@wpad/wpad.dat", true), "<Adresse nicht lesbar>");
}

// What libcurl is given for the proxy: its address, and the login as written (libcurl decodes it).
TEST(ProxyAddress, LoginIsTakenApart) {
    struct Case {
        const char* proxy;
        const char* address;
        const char* user;
        const char* password;
        bool hasLogin;
    };
    const Case cases[] = {
        {"http://proxy:3128", "http://proxy:3128", "", "", false},
        {"http://hans:ge%2Fheim@proxy:3128", "http://proxy:3128", "hans", "ge%2Fheim", true},
        {"http://hans:ge%23%3F%40%25heim@proxy:3128/", "http://proxy:3128/", "hans", "ge%23%3F%40%25heim",
         true},
        {"http://m%C3%BCller%40firma:geheim@proxy:3128", "http://proxy:3128", "m%C3%BCller%40firma", "geheim",
         true},
        {"http://anna@proxy:3128", "http://proxy:3128", "anna", "", true},
        {"proxy:3128", "http://proxy:3128", "", "", false},
    };
    for (const Case& c : cases) {
        const std::optional<ProxyLogin> login = SplitProxyLogin(c.proxy);
        ASSERT_TRUE(login) << c.proxy;
        EXPECT_EQ(login->address, c.address) << c.proxy;
        EXPECT_EQ(login->user, c.user) << c.proxy;
        EXPECT_EQ(login->password, c.password) << c.proxy;
        EXPECT_EQ(login->hasLogin, c.hasLogin) << c.proxy;
    }
    EXPECT_FALSE(SplitProxyLogin("http://hans:ge/heim@proxy:3128"));
}

// The note the log adds to a failure.
TEST(ProxyAddress, RouteNoteNamesTheProxyWithoutCredentials) {
    EXPECT_EQ(RouteNote({"http://proxy:3128", "Umgebungsvariable http_proxy"}),
              "Verbindung über den Proxy-Server http://proxy:3128 (Umgebungsvariable http_proxy).");
    EXPECT_EQ(RouteNote({"http://anna:g%40heim@proxy:3128/", "Interneteinstellungen des Benutzers"}),
              "Verbindung über den Proxy-Server http://proxy:3128/ (Interneteinstellungen des Benutzers).");
    EXPECT_EQ(RouteNote({"http://hans:ge/heim@proxy:3128", "Umgebungsvariable http_proxy"}),
              "Verbindung über den Proxy-Server <Adresse nicht lesbar> (Umgebungsvariable http_proxy).");
    EXPECT_EQ(RouteNote({"", "Ausnahme in no_proxy"}),
              "Verbindung direkt, ohne Proxy-Server (Ausnahme in no_proxy).");
}

} // namespace
} // namespace duvelin
