#include "upload/ProxyRules.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace duvelin {
namespace {

TEST(ProxyRules, NoProxyListsExcludeHostsAsLibcurlReadsThem) {
    struct Case {
        const char* host;
        const char* list;
        bool excluded;
    };
    const Case cases[] = {
        {"www.kunde.example", "kunde.example", true},
        {"www.kunde.example", ".kunde.example", true},
        {"kunde.example", ".kunde.example", true},
        {"WWW.Kunde.Example", "kunde.EXAMPLE", true},
        {"www.kunde.example.", "kunde.example", true},
        {"www.kunde.example", "localhost, 127.0.0.1,kunde.example", true},
        {"www.kunde.example", "localhost 10.0.0.1 kunde.example", true},
        {"www.kunde.example", "*", true},
        {"www.kunde.example", "www.kunde.example", true},
        {"www.nichtkunde.example", "kunde.example", false}, // only whole labels
        {"www.kunde.example", "ww.kunde.example", false},
        {"www.kunde.example", "example.com", false},
        {"www.kunde.example", "*.kunde.example", false}, // no wildcards besides "*" alone
        {"www.kunde.example", "", false},
        {"www.kunde.example", " , ,", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoProxyExcludes(c.host, c.list), c.excluded) << c.host << " / \"" << c.list << "\"";
}

TEST(ProxyRules, EnvironmentGivesTheRouteInLibcurlsOrder) {
    using Environment = std::map<std::string, std::string>;
    struct Case {
        Environment environment;
        ProxyRoute route;
    };
    const Case cases[] = {
        {{}, {"", "kein Proxy-Server in http_proxy, HTTP_PROXY oder all_proxy eingetragen"}},
        {{{"http_proxy", "proxy.firma.example:3128"}},
         {"http://proxy.firma.example:3128", "Umgebungsvariable http_proxy"}},
        {{{"http_proxy", "http://proxy:8080/"}, {"HTTP_PROXY", "http://anderer:8080"}},
         {"http://proxy:8080/", "Umgebungsvariable http_proxy"}},
        {{{"http_proxy", ""}, {"HTTP_PROXY", "anderer:8080"}},
         {"http://anderer:8080", "Umgebungsvariable HTTP_PROXY"}},
        {{{"ALL_PROXY", "alle:1080"}}, {"http://alle:1080", "Umgebungsvariable ALL_PROXY"}},
        {{{"all_proxy", "socks5://alle:1080"}, {"ALL_PROXY", "x:1"}},
         {"socks5://alle:1080", "Umgebungsvariable all_proxy"}},
        {{{"https_proxy", "nur-https:3128"}},
         {"", "kein Proxy-Server in http_proxy, HTTP_PROXY oder all_proxy eingetragen"}},
        {{{"http_proxy", "proxy:3128"}, {"no_proxy", "localhost,kunde.example"}},
         {"", "Ausnahme in no_proxy"}},
        {{{"http_proxy", "proxy:3128"}, {"no_proxy", ""}, {"NO_PROXY", "kunde.example"}},
         {"", "Ausnahme in NO_PROXY"}},
        {{{"http_proxy", "proxy:3128"}, {"no_proxy", "andere.example"}, {"NO_PROXY", "kunde.example"}},
         {"http://proxy:3128", "Umgebungsvariable http_proxy"}},
    };
    for (const Case& c : cases) {
        const auto lookup = [&](const char* name) -> const char* {
            auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(ProxyFromEnvironment(lookup, "www.kunde.example"), c.route)
            << testing::PrintToString(c.environment);
    }
}

TEST(ProxyRules, WindowsProxyListsGiveTheProxyForHttp) {
    struct Case {
        const char* list;
        const char* proxy;
    };
    const Case cases[] = {
        {"proxy.firma.example:8080", "http://proxy.firma.example:8080"},
        {"http=web:80;https=sicher:443", "http://web:80"},
        {"https=sicher:443;ftp=ftp:21;HTTP=web:80", "http://web:80"},
        {"https=sicher:443", ""},
        {"erster:8080; zweiter:8080", "http://erster:8080"}, // a script's list: the first is taken
        {"http://web:3128", "http://web:3128"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpProxyFromWindowsList(c.list), c.proxy) << c.list;
}

TEST(ProxyRules, WindowsExceptionsMatchWithWildcardsAndLocal) {
    struct Case {
        const char* host;
        const char* list;
        bool excluded;
    };
    const Case cases[] = {
        {"www.kunde.example", "*.kunde.example", true},
        {"WWW.KUNDE.example", "*.kunde.EXAMPLE", true},
        {"www.kunde.example", "intranet;*.kunde.example;<local>", true},
        {"www.kunde.example", "www.*.example", true},
        {"www.kunde.example", "http://www.kunde.example", true},
        {"intranet", "<local>", true},
        {"www.kunde.example", "<local>", false},
        {"www.kunde.example", "kunde.example", false},
        {"www.kunde.example", "*.andere.example", false},
        {"www.kunde.example", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsBypassExcludes(c.host, c.list), c.excluded) << c.host << " / \"" << c.list << "\"";
}

} // namespace
} // namespace duvelin
