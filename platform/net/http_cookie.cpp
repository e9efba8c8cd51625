/*
 * Turns Set-Cookie response fields into HTTPCookie values and decides which stored cookies go with
 * a request. cookiesWithResponseHeaderFields splits each field into single cookies. parseSetCookie
 * then reads the name, value and attributes, checks the Domain attribute with cookieDomainMatches
 * and fills a default path. cookieWithProperties builds the final value. On the request side,
 * appliesToURL checks domain, secure flag and path, and requestHeaderFieldsWithCookies joins the
 * chosen cookies into one Cookie field.
 */
#include "platform/net/http_cookie.h"

#include <cctype>
#include <cstring>
#include <ctime>

#include "platform/foundation/ascii.h"
#include "platform/foundation/concatenated.h"
#include "platform/net/detail/url_parts.h"

namespace platform {
namespace {

std::string trimASCIISpace(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// The cookie date algorithm: tokens in any order, the first time, day, month and year found.
std::optional<Date> parseCookieDate(const std::string& text) {
    // Each part starts at -1 for "not yet found". Only the first token of each kind is taken, so a
    // later one cannot overwrite it.
    int hour = -1, minute = -1, second = -1, day = -1, month = -1, year = -1;
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    std::size_t i = 0;
    auto isDelimiter = [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u == 0x09 || (u >= 0x20 && u <= 0x2f) || (u >= 0x3b && u <= 0x40) || (u >= 0x5b && u <= 0x60) ||
               (u >= 0x7b && u <= 0x7e);
    };
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !isDelimiter(text[i])) ++i;
        std::string token = text.substr(start, i - start);
        if (token.empty()) continue;
        int h, m, s;
        char extra;
        // A time needs exactly three colon-separated numbers. sscanf returns 3 for "10:18:14", but
        // "10:18:14x" also fills extra and returns 4, so it is not a time.
        if (hour < 0 && std::sscanf(token.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &extra) == 3) {
            hour = h;
            minute = m;
            second = s;
            continue;
        }
        bool digits = std::isdigit(static_cast<unsigned char>(token[0]));
        // A day is one or two digits and is tried before the year, so in "Wed, 09 Jun 2021" the
        // "09" becomes the day and "2021" the year.
        if (day < 0 && digits && token.size() <= 2 && token.find_first_not_of("0123456789") == std::string::npos) {
            day = std::atoi(token.c_str());
            continue;
        }
        // Only the first three letters count, case-insensitively, so "June" gives month 5. "Wed"
        // or "GMT" match nothing and fall through.
        if (month < 0 && token.size() >= 3) {
            std::string prefix = asciiLowercase(token.substr(0, 3));
            for (int k = 0; k < 12; ++k)
                if (prefix == months[k]) month = k;
            if (month >= 0) continue;
        }
        if (year < 0 && digits && token.size() >= 2 && token.size() <= 4 &&
            token.find_first_not_of("0123456789") == std::string::npos) {
            year = std::atoi(token.c_str());
            // Two-digit years 70..99 become 1970..1999 and 0..69 become 2000..2069; a four-digit
            // year stays as it is.
            if (year >= 70 && year <= 99) year += 1900;
            else if (year < 70 && token.size() <= 2) year += 2000;
        }
    }
    // Every part must be found and in range, and years before 1601 are refused. The day is not
    // checked against the month's length.
    if (hour < 0 || day < 1 || day > 31 || month < 0 || year < 1601 || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC, so any zone token is ignored.
    return Date{double(timegm(&tm))};
}

std::string defaultPath(const std::string& requestPath) {
    // "/a/b/c" gives "/a/b", "/a" gives "/", and an empty or relative path gives "/".
    if (requestPath.empty() || requestPath[0] != '/') return "/";
    auto slash = requestPath.rfind('/');
    if (slash == 0) return "/";
    return requestPath.substr(0, slash);
}

std::string pathOf(const URL& url) {
    auto parts = net_detail::partsOfURL(url);
    if (!parts) return "/";
    std::string target = parts->requestTarget();
    auto q = target.find('?');
    // The query is cut off, so "/docs/x?q=1" gives "/docs/x". A URL that cannot be split gives
    // "/".
    return target.substr(0, q);
}

// Splits a field that joins several cookies with commas, leaving the comma inside an
// Expires date alone (the text after a joining comma starts with "name=").
std::vector<std::string> splitJoinedCookies(const std::string& value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != ',') continue;
        // In "a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT, b=2" the comma after "Wed" is followed
        // by text with no '=' and is kept. The comma after "GMT" is followed by " b=2" and splits
        // the field.
        std::size_t next = value.find_first_of(";,", i + 1);
        std::string ahead = value.substr(i + 1, next == std::string::npos ? std::string::npos : next - i - 1);
        if (ahead.find('=') == std::string::npos) continue;
        out.push_back(value.substr(start, i - start));
        start = i + 1;
    }
    out.push_back(value.substr(start));
    return out;
}

std::optional<HTTPCookie> parseSetCookie(const std::string& text, const URL& url, const std::string& host) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Using <= adds at least one piece even for empty text, so pieces[0] exists below. A trailing
    // ';' adds an empty piece that matches no attribute.
    while (start <= text.size()) {
        auto semi = text.find(';', start);
        if (semi == std::string::npos) semi = text.size();
        pieces.push_back(text.substr(start, semi - start));
        start = semi + 1;
    }
    auto eq = pieces[0].find('=');
    if (eq == std::string::npos) return std::nullopt;
    HTTPCookie::Properties p;
    p.name = trimASCIISpace(pieces[0].substr(0, eq));
    p.value = trimASCIISpace(pieces[0].substr(eq + 1));
    if (p.name.empty()) return std::nullopt;
    std::optional<double> maxAge;
    std::optional<Date> expires;
    std::string domainAttribute;
    std::string pathAttribute;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        auto aeq = pieces[k].find('=');
        // Names match case-insensitively. A piece without '=' gets an empty value, as Secure and
        // HttpOnly do.
        std::string name = asciiLowercase(trimASCIISpace(pieces[k].substr(0, aeq)));
        std::string value = aeq == std::string::npos ? "" : trimASCIISpace(pieces[k].substr(aeq + 1));
        if (name == "expires") {
            // A later Expires replaces an earlier one, and an unreadable one clears it.
            expires = parseCookieDate(value);
        } else if (name == "max-age") {
            // Only values starting with a digit or '-' count. Zero or a negative number puts the
            // expiry at or before now, so the cookie is already expired.
            if (!value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-'))
                maxAge = std::strtod(value.c_str(), nullptr);
        } else if (name == "domain") {
            domainAttribute = asciiLowercase(value);
            if (!domainAttribute.empty() && domainAttribute[0] == '.') domainAttribute.erase(0, 1);
        } else if (name == "path") {
            pathAttribute = value;
        } else if (name == "secure") {
            p.secure = true;
        } else if (name == "httponly") {
            p.httpOnly = true;
        } else if (name == "comment") {
            p.comment = value;
        } else if (name == "version") {
            p.version = std::atoi(value.c_str());
        }
    }
    // Max-Age wins whatever the attribute order.
    if (maxAge)
        p.expiresDate = Date::now().addingTimeInterval(*maxAge);
    else if (expires)
        p.expiresDate = expires;
    if (!domainAttribute.empty()) {
        // A domain the host does not belong to, or a bare top-level label, is refused.
        if (!cookieDomainMatches(host, domainAttribute)) return std::nullopt;
        if (domainAttribute.find('.') == std::string::npos && domainAttribute != host) return std::nullopt;
        // The leading dot marks a domain cookie for appliesToURL. For an IP host the cookie stays
        // tied to that host.
        p.domain = net_detail::isIPAddress(host) ? host : concatenated(".", domainAttribute);
    } else {
        // With no leading dot, only this exact host gets the cookie back.
        p.domain = host;
    }
    // For a Path not starting with '/', the request path "/docs/page" gives "/docs".
    p.path = (!pathAttribute.empty() && pathAttribute[0] == '/') ? pathAttribute : defaultPath(pathOf(url));
    return HTTPCookie::cookieWithProperties(std::move(p));
}

}  // namespace

bool cookieDomainMatches(const std::string& hostIn, const std::string& domainIn) {
    std::string host = asciiLowercase(hostIn);
    std::string domain = asciiLowercase(domainIn);
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    // Equality is tested before the IP check, so an IP address matches itself.
    if (host == domain) return true;
    if (net_detail::isIPAddress(host) || domain.empty()) return false;
    // The host must end with the domain, preceded by a dot: "a.example.com" matches "example.com",
    // "badexample.com" does not.
    return host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
           host[host.size() - domain.size() - 1] == '.';
}

std::optional<HTTPCookie> HTTPCookie::cookieWithProperties(Properties p) {
    if (p.name.empty() || p.domain.empty()) return std::nullopt;
    // Keeps the path non-empty, which appliesToURL needs when it reads the path's last character.
    if (p.path.empty()) p.path = '/';
    return HTTPCookie(std::move(p));
}

std::vector<HTTPCookie> HTTPCookie::cookiesWithResponseHeaderFields(const std::vector<HTTPMessage::HeaderField>& fields,
                                                                   const URL& url) {
    std::vector<HTTPCookie> out;
    std::string host = asciiLowercase(url.host().value_or(""));
    if (host.empty()) return out;
    for (const auto& [name, value] : fields) {
        if (!headerNamesEqual(name, "Set-Cookie")) continue;
        for (const std::string& one : splitJoinedCookies(value))
            if (auto c = parseSetCookie(one, url, host)) out.push_back(std::move(*c));
    }
    return out;
}

std::vector<HTTPMessage::HeaderField> HTTPCookie::requestHeaderFieldsWithCookies(const std::vector<HTTPCookie>& cookies) {
    if (cookies.empty()) return {};
    std::string value;
    for (const HTTPCookie& c : cookies) {
        if (!value.empty()) value += "; ";
        value += c.name() + "=" + c.value();
    }
    return {{"Cookie", value}};
}

bool HTTPCookie::appliesToURL(const URL& url) const {
    std::string host = asciiLowercase(url.host().value_or(""));
    std::string scheme = asciiLowercase(url.scheme().value_or(""));
    if (host.empty()) return false;
    bool domainCookie = !p_.domain.empty() && p_.domain[0] == '.';
    // A domain cookie reaches the domain and its subdomains. A host cookie needs the exact host,
    // compared case-insensitively.
    if (domainCookie ? !cookieDomainMatches(host, p_.domain) : host != asciiLowercase(p_.domain)) return false;
    if (p_.secure && scheme != "https") return false;
    std::string path = pathOf(url);
    if (path == p_.path) return true;
    if (path.compare(0, p_.path.size(), p_.path) != 0) return false;
    // A prefix counts only at a path boundary: "/docs" applies to "/docs/a" but not "/docsx",
    // while "/docs/" applies to everything below it.
    return p_.path.back() == '/' || (path.size() > p_.path.size() && path[p_.path.size()] == '/');
}

bool HTTPCookie::sameIdentity(const HTTPCookie& o) const {
    // Name and path compare case-sensitively, the domain does not.
    return p_.name == o.p_.name && asciiLowercase(p_.domain) == asciiLowercase(o.p_.domain) && p_.path == o.p_.path;
}

std::string HTTPCookie::description() const {
    std::string out = "<HTTPCookie " + p_.name + "=" + p_.value + "; domain=" + p_.domain + "; path=" + p_.path;
    if (p_.expiresDate) out += "; expires=" + p_.expiresDate->description();
    if (p_.secure) out += "; secure";
    if (p_.httpOnly) out += "; HttpOnly";
    return out + ">";
}

}  // namespace platform
