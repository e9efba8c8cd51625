/*
 * Builds proxy settings from environment variables and picks the proxy for a URL from them.
 * fromEnvironment runs each variable through parseProxy to get host, port, scheme and user info,
 * then fills the HTTP, HTTPS and SOCKS slots and splits the exception list. systemProxySettings
 * answers the test override when one is set, and otherwise rereads the environment on every call.
 * copyProxiesForURL tries, in order: the direct cases (an unparsable URL, a loopback host, an
 * excepted host), an automatic-configuration URL, the HTTPS or HTTP proxy for the URL's own
 * scheme, and last the SOCKS proxy.
 */
#include "platform/net/proxy.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/net/detail/url_parts.h"
#include "platform/net/stream_errors.h"

namespace platform {
namespace {

// Guards the test override. systemProxySettings also reads the environment while it holds this
// lock.
std::mutex proxyMutex;
std::optional<ProxySettings>& overrideSettings() {
    // A function-local static, built on first use; nullopt means there is no override.
    static std::optional<ProxySettings> s;
    return s;
}

// The lower-case name wins. An empty value counts as unset, so an empty lower-case variable falls
// through to the upper-case one. A null upperName means only the lower-case name is read, as for
// http_proxy.
std::string env(const char* lowerName, const char* upperName) {
    if (const char* v = std::getenv(lowerName); v && *v) return v;
    if (upperName)
        if (const char* v = std::getenv(upperName); v && *v) return v;
    return {};
}

struct ParsedProxy {
    std::string host;
    int port = 0;
    std::string scheme;
    std::string user;
    std::string password;
};

std::optional<ParsedProxy> parseProxy(std::string text, int defaultPort) {
    if (text.empty()) return std::nullopt;
    if (text.find("://") == std::string::npos) text = "http://" + text;
    auto url = URL::URLWithString(text);
    if (!url) return std::nullopt;
    auto parts = net_detail::partsOfURL(*url);
    if (!parts || parts->host.empty()) return std::nullopt;
    ParsedProxy p;
    p.host = parts->host;
    p.scheme = parts->scheme;
    p.port = parts->port > 0 ? parts->port : (p.scheme.rfind("socks", 0) == 0 ? 1080 : defaultPort);
    p.user = parts->user;
    p.password = parts->password;
    return p;
}

bool isLoopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// An exception matches the host itself or any subdomain of it. ".b.com" and "b.com" both match
// "b.com" and "a.b.com" but not "ab.com", because the character before the suffix must be a dot. A
// leading dot is dropped first, and "*" matches every host. Comparison is exact, so letter case
// must already agree.
bool excepted(const std::string& host, const std::vector<std::string>& exceptions) {
    for (std::string e : exceptions) {
        if (e == "*") return true;
        if (!e.empty() && e[0] == '.') e.erase(0, 1);
        if (e.empty()) continue;
        if (host == e) return true;
        if (host.size() > e.size() && host.compare(host.size() - e.size(), e.size(), e) == 0 &&
            host[host.size() - e.size() - 1] == '.')
            return true;
    }
    return false;
}

}  // namespace

ProxySettings ProxySettings::fromEnvironment() {
    ProxySettings s;
    if (auto p = parseProxy(env("http_proxy", nullptr), 80)) {
        s.httpProxyHost = p->host;
        s.httpProxyPort = p->port;
        s.username = p->user;
        s.password = p->password;
    }
    // With no explicit port, the HTTPS proxy also defaults to 80. Its user info is used only when
    // http_proxy gave no user name.
    if (auto p = parseProxy(env("https_proxy", "HTTPS_PROXY"), 80)) {
        s.httpsProxyHost = p->host;
        s.httpsProxyPort = p->port;
        if (s.username.empty()) {
            s.username = p->user;
            s.password = p->password;
        }
    }
    // An all_proxy with a socks scheme fills only the SOCKS slot. Any other scheme fills whichever
    // of the HTTP and HTTPS slots are still empty, so the specific variables take precedence.
    if (auto p = parseProxy(env("all_proxy", "ALL_PROXY"), 80)) {
        if (p->scheme.rfind("socks", 0) == 0) {
            s.socksProxyHost = p->host;
            s.socksProxyPort = p->port;
        } else {
            if (s.httpProxyHost.empty()) {
                s.httpProxyHost = p->host;
                s.httpProxyPort = p->port;
            }
            if (s.httpsProxyHost.empty()) {
                s.httpsProxyHost = p->host;
                s.httpsProxyPort = p->port;
            }
        }
    }
    // no_proxy is split on commas. Each item is trimmed and lower-cased, and empty items, such as
    // the one in ",,", are skipped.
    std::string noProxy = env("no_proxy", "NO_PROXY");
    std::size_t start = 0;
    while (start < noProxy.size()) {
        std::size_t comma = noProxy.find(',', start);
        if (comma == std::string::npos) comma = noProxy.size();
        std::string item = noProxy.substr(start, comma - start);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) item.erase(0, 1);
        while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.pop_back();
        for (char& c : item) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!item.empty()) s.exceptions.push_back(item);
        start = comma + 1;
    }
    return s;
}

ProxySettings systemProxySettings() {
    // Holding the lock makes a concurrent override take effect either wholly before or wholly
    // after this read.
    std::lock_guard lock(proxyMutex);
    if (overrideSettings()) return *overrideSettings();
    return ProxySettings::fromEnvironment();
}

void setSystemProxySettingsForTesting(std::optional<ProxySettings> settings) {
    std::lock_guard lock(proxyMutex);
    overrideSettings() = std::move(settings);
}

std::vector<ProxyEntry> copyProxiesForURL(const URL& url, const ProxySettings& settings) {
    ProxyEntry none;
    auto parts = net_detail::partsOfURL(url);
    // These checks come before the automatic-configuration URL, so loopback and excepted hosts
    // stay direct even when one is set.
    if (!parts || parts->host.empty() || isLoopback(parts->host) || excepted(parts->host, settings.exceptions))
        return {none};
    if (!settings.autoConfigurationURL.empty()) {
        ProxyEntry pac;
        pac.type = kProxyTypeAutoConfigurationURL;
        pac.autoConfigurationURL = settings.autoConfigurationURL;
        return {pac};
    }
    ProxyEntry entry;
    entry.username = settings.username;
    entry.password = settings.password;
    // Only the proxy for the URL's own scheme is considered. An https URL with only an HTTP proxy
    // set falls through to SOCKS or none, as does any scheme other than http and https.
    if (parts->scheme == "https" && !settings.httpsProxyHost.empty()) {
        entry.type = kProxyTypeHTTPS;
        entry.host = settings.httpsProxyHost;
        entry.port = settings.httpsProxyPort;
        return {entry};
    }
    if (parts->scheme == "http" && !settings.httpProxyHost.empty()) {
        entry.type = kProxyTypeHTTP;
        entry.host = settings.httpProxyHost;
        entry.port = settings.httpProxyPort;
        return {entry};
    }
    if (!settings.socksProxyHost.empty()) {
        entry.type = kProxyTypeSOCKS;
        entry.host = settings.socksProxyHost;
        entry.port = settings.socksProxyPort;
        return {entry};
    }
    return {none};
}

// The script and URL are not looked at: the call sets the error and answers nullopt every time.
std::optional<std::vector<ProxyEntry>> proxiesFromAutoConfigurationScript(const std::string&, const URL&,
                                                                          Error* error) {
    Error::set(error, Error::withDescription(kCFNetworkErrorDomain, 2,
                                             "Proxy auto-configuration scripts cannot be run on this platform."));
    return std::nullopt;
}

}  // namespace platform
