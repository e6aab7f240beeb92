#include "common/WideText_win.h"
#include "upload/ProxyAddress.h"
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

// The current user's Internet settings; false (with the system's error) when they cannot be read.
bool ReadSettings(InternetSettings& settings, DWORD& error) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        error = GetLastError();
        return false;
    }
    settings.autoDetect = config.fAutoDetect;
    settings.autoConfigUrl.text = config.lpszAutoConfigUrl;
    settings.proxy.text = config.lpszProxy;
    settings.bypass.text = config.lpszProxyBypass;
    return true;
}

std::string ScriptOrigin(const wchar_t* scriptUrl) {
    return "Konfigurationsskript " + AddressForLog(Text(scriptUrl), true);
}

// A configuration script on the intranet: its host is a name without a dot, which Windows puts in the
// local intranet zone. Only such a script may receive the user's Windows logon; a script anywhere else
// (a WPAD answer from a stranger on the network, a script on the internet) gets no logon at all.
bool ScriptOnIntranet(const wchar_t* scriptUrl) {
    const std::optional<std::string> host = AddressHost(Text(scriptUrl));
    return host && !host->empty() && host->find('.') == std::string::npos &&
           host->find(':') == std::string::npos;
}

// What the automatic configuration (detection or script) says for the URL; false when it gave nothing,
// with WinHTTP's error, so that the fixed settings apply, as Windows' own programs do.
bool AutomaticRoute(const InternetSettings& settings, const std::string& url, ProxyRoute& route,
                    DWORD& error) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    std::string origin;
    if (settings.autoConfigUrl.text) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = settings.autoConfigUrl.text;
        origin = ScriptOrigin(settings.autoConfigUrl.text);
    }
    if (settings.autoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
        if (origin.empty())
            origin = "automatisch erkannte Einstellungen";
    }
    route.origin = origin;
    // First without the user's logon: whoever answers for the script's host must not get it.
    options.fAutoLogonIfChallenged = FALSE;

    SessionCloser session{WinHttpOpen(L"Duvelin", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0)};
    if (!session.session) {
        error = GetLastError();
        return false;
    }
    // Each step of fetching the script has a bound of its own; the exchange's limits count the rest.
    WinHttpSetTimeouts(session.session, ProxyLookupStepTimeoutMs, ProxyLookupStepTimeoutMs,
                       ProxyLookupStepTimeoutMs, ProxyLookupStepTimeoutMs);
    WINHTTP_PROXY_INFO info{};
    const std::wstring wideUrl = Widen(url);
    BOOL found = WinHttpGetProxyForUrl(session.session, wideUrl.c_str(), &options, &info);
    if (!found && GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE && settings.autoConfigUrl.text &&
        ScriptOnIntranet(settings.autoConfigUrl.text)) {
        // The intranet's script server asked for a logon: it gets the user's, as Windows' own programs
        // give it there. Only the fixed script address qualifies, never automatic detection.
        options.dwFlags &= ~DWORD(WINHTTP_AUTOPROXY_AUTO_DETECT);
        options.fAutoLogonIfChallenged = TRUE;
        found = WinHttpGetProxyForUrl(session.session, wideUrl.c_str(), &options, &info);
    }
    if (!found) {
        error = GetLastError();
        return false;
    }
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
    InternetSettings settings;
    DWORD error = 0;
    if (!ReadSettings(settings, error))
        return {{}, "Interneteinstellungen nicht lesbar, Fehler " + std::to_string(error)};

    // A script or detection that gives nothing is named before the fixed settings that apply instead.
    std::string failed;
    if (settings.autoDetect || settings.autoConfigUrl.text) {
        ProxyRoute route;
        if (AutomaticRoute(settings, url, route, error))
            return route;
        failed = route.origin + " ohne Ergebnis (WinHTTP-Fehler " + std::to_string(error) + "), daher ";
    }

    const std::string proxy = HttpProxyFromWindowsList(Text(settings.proxy.text));
    if (proxy.empty())
        return {{}, failed + "kein Proxy-Server in den Interneteinstellungen eingetragen"};
    if (WindowsBypassExcludes(host, Text(settings.bypass.text)))
        return {{}, failed + "Ausnahme in den Interneteinstellungen"};
    return {proxy, failed + "Interneteinstellungen des Benutzers"};
}

std::string SystemProxySource() {
    InternetSettings settings;
    DWORD error = 0;
    if (!ReadSettings(settings, error))
        return "Interneteinstellungen nicht lesbar, Fehler " + std::to_string(error);
    if (settings.autoConfigUrl.text)
        return ScriptOrigin(settings.autoConfigUrl.text);
    if (settings.autoDetect)
        return "automatische Erkennung";
    return "Interneteinstellungen des Benutzers";
}

} // namespace duvelin
