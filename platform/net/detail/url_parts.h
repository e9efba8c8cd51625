// The pieces of a URL that the network layer sends and connects by: scheme, host, port
// and the request target (path, parameters and query exactly as written).
//
// Thread-safe: pure functions.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/url.h"

namespace platform::net_detail {

struct URLParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, IPv6 without brackets
    int port = -1;       // -1 when the URL names none
    std::string target;  // path;params?query as written, "" when absent (no fragment)
    std::string user;
    std::string password;

    bool hostIsIPv6() const { return host.find(':') != std::string::npos; }
    // 80 for http, 443 for https, else the given port (or -1).
    int effectivePort() const;
    // The target as sent in a request line: "/" when the path is empty.
    std::string requestTarget() const;
    // "host", or "host:port" when the port is not the scheme's default; IPv6 in brackets.
    std::string hostHeader() const;
    // scheme://host[:port]/target, without user info or fragment (absolute-form requests).
    std::string absoluteForm() const;
};

// True when the host is an IPv4 or IPv6 address literal (IPv6 without brackets), not a name.
bool isIPAddress(const std::string& host);

// Nullopt when the URL has no scheme.
std::optional<URLParts> partsOfURL(const URL& url);

}  // namespace platform::net_detail
