#include "common/WideText_win.h"
#include "upload/SystemProxy.h"

#include <windows.h>
#include <winhttp.h>

namespace duvelin {
namespace {

// A text WinHTTP gave, which may be none.
std::string Text(const wchar_t* text) {
    return text ? Narrow(text) : std::string();
}

// Strings that WinHTTP hands over and the caller frees with GlobalFree.
struct GlobalText {
    wchar_t* text = nullptr;
    GlobalText() = default;
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    ~GlobalText() {
        if (text)
            GlobalFree(text);
    }
};

struct InternetSettings {
    BOOL autoDetect = FALSE;
    GlobalText autoConfigUrl, proxy, bypass;
};

struct SessionCloser {
    HINTERNET session;
    ~SessionCloser() {
        if (session)
            WinHttpCloseHandle(session);
    }
};

// What the automatic configuration (detection or script) says for the URL; false when it gave nothing,
// so that the fixed settings apply, as Windows' own programs do.
bool AutomaticRoute(const InternetSettings& settings, const std::string& url, ProxyRoute& route) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    std::string origin;
    if (settings.autoConfigUrl.text) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = settings.autoConfigUrl.text;
        origin = "Konfigurationsskript " + Text(settings.autoConfigUrl.text);
    }
    if (settings.autoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        if (origin.empty())
            origin = "automatisch erkannte Einstellungen";
    }
    options.fAutoLogonIfChallenged = TRUE;

    SessionCloser session{WinHttpOpen(L"Duvelin", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0)};
    if (!session.session)
        return false;
    WINHTTP_PROXY_INFO info{};
    const std::wstring wideUrl = Widen(url);
    if (!WinHttpGetProxyForUrl(session.session, wideUrl.c_str(), &options, &info))
        return false;
    GlobalText proxy, bypass;
    proxy.text = info.lpszProxy;
    bypass.text = info.lpszProxyBypass;
    const std::string chosen = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY
                                   ? HttpProxyFromWindowsList(Text(proxy.text))
                                   : "";
    route = {chosen, origin};
    return true;
}

} // namespace

ProxyRoute SystemProxyFor(const std::string& url, const std::string& host) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return {{}, "Interneteinstellungen nicht lesbar, Fehler " + std::to_string(GetLastError())};
    InternetSettings settings;
    settings.autoDetect = config.fAutoDetect;
    settings.autoConfigUrl.text = config.lpszAutoConfigUrl;
    settings.proxy.text = config.lpszProxy;
    settings.bypass.text = config.lpszProxyBypass;

    ProxyRoute route;
    if ((settings.autoDetect || settings.autoConfigUrl.text) && AutomaticRoute(settings, url, route))
        return route;

    const std::string proxy = HttpProxyFromWindowsList(Text(settings.proxy.text));
    if (proxy.empty())
        return {{}, "kein Proxy-Server in den Interneteinstellungen eingetragen"};
    if (WindowsBypassExcludes(host, Text(settings.bypass.text)))
        return {{}, "Ausnahme in den Interneteinstellungen"};
    return {proxy, "Interneteinstellungen des Benutzers"};
}

} // namespace duvelin
