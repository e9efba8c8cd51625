/*
 * Splits a URL into its lower-cased scheme and host, its port and its request target as written,
 * and renders them back as a request-line target, a Host header value and an absolute form.
 */
#include "platform/net/detail/url_parts.h"

#include <arpa/inet.h>

#include "platform/foundation/ascii.h"
#include "platform/foundation/host_and_port.h"

namespace platform::net_detail {
int URLParts::effectivePort() const {
    if (port >= 0) return port;
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    return -1;
}

std::string URLParts::requestTarget() const {
    // An empty target becomes "/", and a target that starts with a query gets a slash in front:
    // "?q=1" becomes "/?q=1".
    if (target.empty() || target.front() != '/') return "/" + target;
    return target;
}

std::string URLParts::hostHeader() const {
    // https with port 443 gives "host"; http with port 8080 gives "host:8080".
    bool defaultPort = port < 0 || (scheme == "http" && port == 80) || (scheme == "https" && port == 443);
    return hostAndPort(host, defaultPort ? std::nullopt : std::optional<int>(port));
}

std::string URLParts::absoluteForm() const {
    std::string out = scheme;
    out += "://";
    // Unlike hostHeader, an explicit port is kept even when it is the scheme's default.
    out += hostAndPort(host, port >= 0 ? std::optional<int>(port) : std::nullopt);
    out += requestTarget();
    return out;
}

std::optional<URLParts> partsOfURL(const URL& url) {
    if (!url.scheme()) return std::nullopt;
    URLParts p;
    p.scheme = asciiLowercase(*url.scheme());
    p.host = asciiLowercase(url.host().value_or(""));
    p.port = url.port().value_or(-1);
    p.user = url.user().value_or("");
    p.password = url.password().value_or("");
    // The target as written: what follows the authority, up to the fragment.
    std::string specifier = url.absoluteURL().resourceSpecifier();
    std::size_t start = 0;
    // The specifier "//h:8080/a?b#c" starts the target at "/a" and cuts it at '#', giving "/a?b".
    // Without an authority, the whole specifier up to the fragment is the target.
    if (specifier.compare(0, 2, "//") == 0) {
        start = specifier.find_first_of("/?#", 2);
        if (start == std::string::npos) start = specifier.size();
    }
    std::size_t end = specifier.find('#', start);
    p.target = specifier.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return p;
}

bool isIPAddress(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace platform::net_detail
