#include "common/UniqueHandle.h"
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
struct GlobalTextTraits {
    using Value = wchar_t*;
    static wchar_t* Invalid() { return nullptr; }
    static void Close(wchar_t* text) { GlobalFree(text); }
};
using GlobalText = UniqueHandle<GlobalTextTraits>;

struct InternetSettings {
    BOOL autoDetect = FALSE;
    GlobalText autoConfigUrl, proxy, bypass;
};

struct SessionTraits {
    using Value = HINTERNET;
    static HINTERNET Invalid() { return nullptr; }
    static void Close(HINTERNET session) { WinHttpCloseHandle(session); }
};

// The current user's Internet settings; false (with the system's error) when they cannot be read.
bool ReadSettings(InternetSettings& settings, DWORD& error) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        error = GetLastError();
        return false;
    }
    settings.autoDetect = config.fAutoDetect;
    settings.autoConfigUrl.Reset(config.lpszAutoConfigUrl);
    settings.proxy.Reset(config.lpszProxy);
    settings.bypass.Reset(config.lpszProxyBypass);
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
    if (settings.autoConfigUrl.Get()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = settings.autoConfigUrl.Get();
        origin = ScriptOrigin(settings.autoConfigUrl.Get());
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

    const UniqueHandle<SessionTraits> session(WinHttpOpen(L"Duvelin", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        error = GetLastError();
        return false;
    }
    // Each step of fetching the script has a bound of its own; the exchange's limits count the rest.
    WinHttpSetTimeouts(session.Get(), ProxyLookupStepTimeoutMs, ProxyLookupStepTimeoutMs,
                       ProxyLookupStepTimeoutMs, ProxyLookupStepTimeoutMs);
    WINHTTP_PROXY_INFO info{};
    const std::wstring wideUrl = Widen(url);
    BOOL found = WinHttpGetProxyForUrl(session.Get(), wideUrl.c_str(), &options, &info);
    if (!found && GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE && settings.autoConfigUrl.Get() &&
        ScriptOnIntranet(settings.autoConfigUrl.Get())) {
        // The intranet's script server asked for a logon: it gets the user's, as Windows' own programs
        // give it there. Only the fixed script address qualifies, never automatic detection.
        options.dwFlags &= ~DWORD(WINHTTP_AUTOPROXY_AUTO_DETECT);
        options.fAutoLogonIfChallenged = TRUE;
        found = WinHttpGetProxyForUrl(session.Get(), wideUrl.c_str(), &options, &info);
    }
    if (!found) {
        error = GetLastError();
        return false;
    }
    const GlobalText proxy(info.lpszProxy), bypass(info.lpszProxyBypass);
    const std::string chosen = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY
                                   ? HttpProxyFromWindowsList(Text(proxy.Get()))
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
    if (settings.autoDetect || settings.autoConfigUrl.Get()) {
        ProxyRoute route;
        if (AutomaticRoute(settings, url, route, error))
            return route;
        failed = route.origin + " ohne Ergebnis (WinHTTP-Fehler " + std::to_string(error) + "), daher ";
    }

    const std::string proxy = HttpProxyFromWindowsList(Text(settings.proxy.Get()));
    if (proxy.empty())
        return {{}, failed + "kein Proxy-Server in den Interneteinstellungen eingetragen"};
    if (WindowsBypassExcludes(host, Text(settings.bypass.Get())))
        return {{}, failed + "Ausnahme in den Interneteinstellungen"};
    return {proxy, failed + "Interneteinstellungen des Benutzers"};
}

std::string SystemProxySource() {
    InternetSettings settings;
    DWORD error = 0;
    if (!ReadSettings(settings, error))
        return "Interneteinstellungen nicht lesbar, Fehler " + std::to_string(error);
    if (settings.autoConfigUrl.Get())
        return ScriptOrigin(settings.autoConfigUrl.Get());
    if (settings.autoDetect)
        return "automatische Erkennung";
    return "Interneteinstellungen des Benutzers";
}

} // namespace duvelin
