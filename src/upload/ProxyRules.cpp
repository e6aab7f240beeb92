/*
 * Decides from the text of settings whether a request to a host goes through a proxy. Environment
 * variables and Windows lists have separate readers, but both cut their lists with Split and bring
 * the proxy found into URL form with ProxyUrl. Nothing is kept between calls, and the pieces from
 * Split point into the caller's list, which must outlive them.
 */
#include "upload/ProxyRules.h"

#include "common/Text.h"

#include <vector>

namespace duvelin {
namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
    // The length is checked first, as the subtraction would wrap round for a text shorter than
    // `end`.
    return text.size() >= end.size() && EqualsIgnoringAsciiCase(text.substr(text.size() - end.size()), end);
}

// The pieces of `list` between any of the separators, empty pieces left out.
std::vector<std::string_view> Split(std::string_view list, std::string_view separators) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // A last piece sets start to size + 1, which ends the loop; start equal to size, after a
    // closing separator, gives one more empty piece that is dropped.
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = list.size();
        if (end > start)
            pieces.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string_view WithoutTrailingDot(std::string_view host) {
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    return host;
}

// Glob match with "*" for any text, letters without case.
bool WildcardMatch(std::string_view text, std::string_view pattern) {
    std::size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && AsciiLower(pattern[p]) == AsciiLower(text[t])) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left over match empty text; any other rest of the pattern means no match.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::string ProxyUrl(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (value.empty())
        return {};
    if (value.find("://") == std::string_view::npos)
        return "http://" + std::string(value);
    return std::string(value);
}

bool NoProxyExcludes(std::string_view host, std::string_view noProxyList) {
    host = WithoutTrailingDot(host);
    for (std::string_view entry : Split(noProxyList, ", \t")) {
        if (entry == "*")
            return true;
        if (entry.front() == '.')
            entry.remove_prefix(1);
        entry = WithoutTrailingDot(entry);
        // An entry of "." is empty by now and would otherwise equal an empty host.
        if (entry.empty())
            continue;
        if (EqualsIgnoringAsciiCase(host, entry))
            return true;
        if (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
            EndsWithIgnoringCase(host, entry))
            return true;
    }
    return false;
}

ProxyRoute ProxyFromEnvironment(const EnvironmentLookup& lookup, std::string_view host) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = lookup(name);
        const std::string proxy = value ? ProxyUrl(value) : std::string();
        // An unset, empty or blank variable counts as absent, so the next name gets its turn.
        if (proxy.empty())
            continue;
        const char* noProxyName = "no_proxy";
        const char* noProxy = lookup(noProxyName);
        if (!noProxy || !*noProxy) {
            noProxyName = "NO_PROXY";
            noProxy = lookup(noProxyName);
        }
        // An exclusion ends the search with a direct route; later proxy variables are not tried.
        // noProxyName holds whichever variable was read last, so the origin names the right one.
        if (noProxy && NoProxyExcludes(host, noProxy))
            return {{}, std::string("Ausnahme in ") + noProxyName};
        return {proxy, std::string("Umgebungsvariable ") + name};
    }
    return {{}, "kein Proxy-Server in http_proxy, HTTP_PROXY oder all_proxy eingetragen"};
}

std::string HttpProxyFromWindowsList(std::string_view list) {
    for (std::string_view entry : Split(list, "; \t\r\n")) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            return ProxyUrl(entry);
        if (EqualsIgnoringAsciiCase(entry.substr(0, equals), "http"))
            return ProxyUrl(entry.substr(equals + 1));
    }
    return {};
}

bool WindowsBypassExcludes(std::string_view host, std::string_view bypassList) {
    host = WithoutTrailingDot(host);
    for (std::string_view entry : Split(bypassList, ";, \t\r\n")) {
        if (EqualsIgnoringAsciiCase(entry, "<local>")) {
            if (host.find('.') == std::string_view::npos)
                return true;
            // "<local>" is a keyword and must not reach the wildcard comparison.
            continue;
        }
        if (entry.size() > 7 && EqualsIgnoringAsciiCase(entry.substr(0, 7), "http://"))
            entry.remove_prefix(7);
        if (WildcardMatch(host, entry))
            return true;
    }
    return false;
}

} // namespace duvelin
