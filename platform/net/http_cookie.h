// HTTPCookie: one cookie as the platform keeps it (name, value, domain, path, expiry,
// secure and HTTP-only flags), read from a response's Set-Cookie fields and written into
// a request's "Cookie" field.
//
// Reading follows the cookie rules browsers use: a Domain attribute must domain-match
// the host that set it (and name more than a bare top-level label), otherwise the cookie
// is dropped; without one the cookie belongs to that host alone. A missing or relative
// Path becomes the directory of the request path. Max-Age wins over Expires; a cookie
// without either lasts for the session.
//
//   auto cookies = platform::HTTPCookie::cookiesWithResponseHeaderFields(response.headerFields(), url);
//   auto fields = platform::HTTPCookie::requestHeaderFieldsWithCookies(cookies);  // {"Cookie", "a=1; b=2"}
//
// A value type; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "platform/foundation/url.h"
#include "platform/net/http_message.h"

namespace platform {

class HTTPCookie {
public:
    struct Properties {
        std::string name;
        std::string value;
        std::string domain;  // ".example.com" for a domain cookie, "example.com" for a host cookie
        std::string path = "/";
        std::optional<Date> expiresDate;  // none: a session cookie
        bool secure = false;
        bool httpOnly = false;
        std::string comment;
        int version = 0;
    };

    // Nullopt without a name or a domain.
    static std::optional<HTTPCookie> cookieWithProperties(Properties properties);
    // The cookies that the Set-Cookie fields of a response from `url` set. Each field is
    // read on its own; a field holding several cookies joined by commas is split.
    static std::vector<HTTPCookie> cookiesWithResponseHeaderFields(const std::vector<HTTPMessage::HeaderField>& fields,
                                                                   const URL& url);
    // {"Cookie", "a=1; b=2"} in the given order, or nothing for no cookies.
    static std::vector<HTTPMessage::HeaderField> requestHeaderFieldsWithCookies(const std::vector<HTTPCookie>& cookies);

    const std::string& name() const { return p_.name; }
    const std::string& value() const { return p_.value; }
    const std::string& domain() const { return p_.domain; }
    const std::string& path() const { return p_.path; }
    const std::optional<Date>& expiresDate() const { return p_.expiresDate; }
    bool isSecure() const { return p_.secure; }
    bool isHTTPOnly() const { return p_.httpOnly; }
    bool isSessionOnly() const { return !p_.expiresDate.has_value(); }
    const std::string& comment() const { return p_.comment; }
    int version() const { return p_.version; }
    const Properties& properties() const { return p_; }

    bool isExpired(Date now) const { return p_.expiresDate && *p_.expiresDate <= now; }
    // Whether the cookie goes with a request for `url`: domain, path and secure rules.
    bool appliesToURL(const URL& url) const;
    // Same name, domain and path: the same cookie (a newer one replaces it).
    bool sameIdentity(const HTTPCookie& other) const;

    std::string description() const;

private:
    explicit HTTPCookie(Properties p) : p_(std::move(p)) {}
    Properties p_;
};

// Whether `host` is `domain` or a subdomain of it (never for IP addresses).
bool cookieDomainMatches(const std::string& host, const std::string& domain);

}  // namespace platform
