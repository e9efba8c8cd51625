/*
 * Parses, resolves and composes URLs for the URL value type. URLParser::make rejects text outside
 * the legacy escape set, splits it into RFC 3986 parts (the authority further into user info, host
 * and port), and, when a base applies, resolves the reference against the base's parts, composes
 * the absolute string and splits that again, so the stored parts always describe the absolute URL.
 * The accessors read those parts, percent-decoding path, user and password as UTF-8.
 * fileURLWithPath and URLByAppendingPathComponent escape raw bytes before handing their text to
 * make.
 */
#include "platform/foundation/url.h"

#include <uriparser/Uri.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/foundation/host_and_port.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"

namespace platform {

class URLParser {
public:
    using Parts = URL::Parts;

    // Printable ASCII that the legacy escape set leaves alone, and "%" only as an escape.
    static bool legalCharacters(std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            auto c = static_cast<unsigned char>(s[i]);
            if (c == '%') {
                // A "%" must be followed by two hex digits: "%4" at the end or "%zz" fails, while
                // "%41" passes and both digits are skipped.
                if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
                    !std::isxdigit(static_cast<unsigned char>(s[i + 2])))
                    return false;
                i += 2;
            } else if (isEscapedByDefault(c)) {
                return false;
            }
        }
        return true;
    }

    // RFC 3986 appendix B, then the authority's own parts. std::nullopt for a bad authority.
    static std::optional<Parts> split(std::string_view s) {
        Parts p;
        std::size_t i = 0;
        // A scheme is a letter, then letters, digits, "+", "-" or ".", ended by ":".
        // "mmbridge:close?a=1" gets scheme "mmbridge"; "a/b:c" and "1x:y" get none and are read as
        // paths.
        if (!s.empty() && std::isalpha(static_cast<unsigned char>(s[0]))) {
            std::size_t j = 1;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '+' || s[j] == '-' || s[j] == '.'))
                ++j;
            if (j < s.size() && s[j] == ':') {
                p.scheme = std::string(s.substr(0, j));
                i = j + 1;
            }
        }
        // The authority runs from "//" to the first "/", "?" or "#": "//h:80/p" gives authority
        // "h:80" and path "/p".
        if (s.substr(i, 2) == "//") {
            std::size_t j = s.find_first_of("/?#", i + 2);
            if (j == std::string_view::npos) j = s.size();
            p.authority = std::string(s.substr(i + 2, j - i - 2));
            i = j;
        }
        std::size_t j = s.find_first_of("?#", i);
        if (j == std::string_view::npos) j = s.size();
        p.path = std::string(s.substr(i, j - i));
        i = j;
        // The query ends at the first "#"; the fragment takes everything after it, later "#"
        // characters included.
        if (i < s.size() && s[i] == '?') {
            j = s.find('#', i + 1);
            if (j == std::string_view::npos) j = s.size();
            p.query = std::string(s.substr(i + 1, j - i - 1));
            i = j;
        }
        if (i < s.size() && s[i] == '#') p.fragment = std::string(s.substr(i + 1));
        if (p.authority && !splitAuthority(p)) return std::nullopt;
        return p;
    }

    static bool validIPLiteral(std::string_view literal) {
        // uriparser judges the literal by parsing a whole probe URI that has it as its bracketed
        // host.
        std::string probe = "x://[" + std::string(literal) + "]/";
        UriUriA uri;
        const char* errorPos = nullptr;
        if (uriParseSingleUriA(&uri, probe.c_str(), &errorPos) != URI_SUCCESS) return false;
        uriFreeUriMembersA(&uri);
        return true;
    }

    static bool splitAuthority(Parts& p) {
        std::string_view auth = *p.authority;
        // The last "@" ends the user info, so "a@b@h" gives user info "a@b" and host "h".
        std::size_t at = auth.rfind('@');
        if (at != std::string_view::npos) {
            p.userInfo = std::string(auth.substr(0, at));
            auth.remove_prefix(at + 1);
        }
        std::string_view portText;
        if (!auth.empty() && auth[0] == '[') {
            std::size_t close = auth.find(']');
            if (close == std::string_view::npos) return false;
            std::string_view literal = auth.substr(1, close - 1);
            if (!validIPLiteral(literal)) return false;
            p.host = std::string(literal);
            std::string_view rest = auth.substr(close + 1);
            if (!rest.empty()) {
                if (rest[0] != ':') return false;
                portText = rest.substr(1);
            }
        } else {
            // The port follows the last colon; any colon or bracket left in the host text is
            // refused below. "h:" gives host "h" with an empty port text, so no port is set.
            std::size_t colon = auth.rfind(':');
            std::string_view host = auth.substr(0, colon);
            if (colon != std::string_view::npos) portText = auth.substr(colon + 1);
            if (host.find_first_of("[]:") != std::string_view::npos) return false;
            p.host = std::string(host);
        }
        if (!portText.empty()) {
            // At most five digits, so the int cannot overflow before the range check: "65536"
            // fails, and "080" gives 80.
            if (portText.size() > 5) return false;
            int port = 0;
            for (char c : portText) {
                if (c < '0' || c > '9') return false;
                port = port * 10 + (c - '0');
            }
            if (port > 65535) return false;
            p.port = port;
        }
        return true;
    }

    // RFC 3986, 5.2.4.
    static std::string removeDotSegments(std::string_view in) {
        std::string out;
        while (!in.empty()) {
            if (hasPrefix(in, "../")) {
                in.remove_prefix(3);
            } else if (hasPrefix(in, "./")) {
                in.remove_prefix(2);
            } else if (hasPrefix(in, "/./")) {
                in.remove_prefix(2);
            } else if (in == "/.") {
                in = "/";
            } else if (hasPrefix(in, "/../") || in == "/..") {
                in = in.size() == 3 ? std::string_view("/") : in.substr(3);
                std::size_t last = out.rfind('/');
                out.erase(last == std::string::npos ? 0 : last);
            } else if (in == "." || in == "..") {
                in = {};
            } else {
                // The search starts past the first character, so a segment keeps its leading "/"
                // when it is moved to the output.
                std::size_t next = in.find('/', 1);
                if (next == std::string_view::npos) next = in.size();
                out.append(in.substr(0, next));
                in.remove_prefix(next);
            }
        }
        return out;
    }

    // RFC 3986, 5.2.2 (strict: a reference with a scheme stands alone).
    static Parts resolve(const Parts& r, const Parts& b) {
        Parts t;
        // Even a scheme equal to the base's makes the reference stand alone.
        if (r.scheme) {
            t = r;
            t.path = removeDotSegments(r.path);
            return t;
        }
        if (r.authority) {
            t.authority = r.authority;
            t.path = removeDotSegments(r.path);
            t.query = r.query;
        } else {
            // An empty reference keeps the base's path, and its query unless the reference has
            // one.
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.query ? r.query : b.query;
            } else {
                if (r.path[0] == '/') {
                    t.path = removeDotSegments(r.path);
                } else {
                    std::string merged;
                    if (b.authority && b.path.empty()) {
                        merged = "/" + r.path;
                    } else {
                        // Everything through the base's last "/" is kept: "/feeds/news.xml" with
                        // "../img/a.png" gives "/feeds/../img/a.png", then "/img/a.png". With no
                        // "/" in the base path, the reference path is used alone.
                        std::size_t slash = b.path.rfind('/');
                        merged = (slash == std::string::npos ? std::string() : b.path.substr(0, slash + 1)) + r.path;
                    }
                    t.path = removeDotSegments(merged);
                }
                t.query = r.query;
            }
            t.authority = b.authority;
        }
        t.scheme = b.scheme;
        t.fragment = r.fragment;
        return t;
    }

    // RFC 3986, 5.3.
    static std::string compose(const Parts& p) {
        std::string s;
        if (p.scheme) s += *p.scheme + ":";
        if (p.authority) s += "//" + *p.authority;
        // Without an authority a path must not start with "//", or it would read as one.
        else if (hasPrefix(p.path, "//")) s += "/.";
        s += p.path;
        if (p.query) s += "?" + *p.query;
        if (p.fragment) s += "#" + *p.fragment;
        return s;
    }

    // Escapes bytes as they are (a file name need not be UTF-8), plus the characters that would
    // end the path or be read as part of a host.
    static std::string escapePathBytes(std::string_view s) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string out;
        for (char ch : s) {
            auto c = static_cast<unsigned char>(ch);
            if (isEscapedByDefault(c) || c == ';' || c == '?' || c == '#' || c == '[' || c == ']') {
                out += '%';
                // The high nibble comes first, in uppercase: a blank becomes "%20" and byte 0xC3
                // becomes "%C3".
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += ch;
            }
        }
        return out;
    }

    static std::optional<URL> make(std::string_view text, const URL* base) {
        // Empty text is allowed only with a base, where it resolves to the base's path and query
        // without a fragment.
        if ((text.empty() && !base) || !legalCharacters(text)) return std::nullopt;
        std::optional<Parts> parts = split(text);
        if (!parts) return std::nullopt;
        URL::State state;
        // With no base, or with its own scheme, the URL stands alone. relative stays empty, and
        // relativeString() reads the absolute string.
        if (!base || parts->scheme) {
            // Its own absolute string, kept once (a navigation pays every copy of it).
            state.absolute = std::string(text);
            state.parts = std::move(*parts);
            return URL(std::move(state));
        }
        state.relative = std::string(text);
        std::string absolute = compose(resolve(*parts, base->parts()));
        // Split again so the stored parts are those of the composed absolute string; if that text
        // does not split, the whole URL is refused.
        std::optional<Parts> resolved = split(absolute);
        if (!resolved) return std::nullopt;
        // Copying a URL copies its shared state pointer, so the base is shared, not copied deep.
        state.base = std::make_shared<const URL>(*base);
        state.absolute = std::move(absolute);
        state.parts = std::move(*resolved);
        return URL(std::move(state));
    }
};

namespace {

std::string decodedOrRaw(const std::string& s) {
    // When decoding yields no value, the text is returned still escaped.
    return stringByReplacingPercentEscapesUsingEncoding(s, StringEncoding::UTF8).value_or(s);
}

}  // namespace

std::optional<URL> URL::URLWithString(std::string_view text) {
    return URLParser::make(text, nullptr);
}

std::optional<URL> URL::URLWithStringRelativeToURL(std::string_view text, const URL& base) {
    return URLParser::make(text, &base);
}

URL URL::fileURLWithPath(std::string_view path, std::optional<bool> isDirectory) {
    std::string p(path);
    if (p.empty() || p[0] != '/') {
        std::error_code ec;
        // The error code keeps current_path from throwing.
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        p = (cwd / std::filesystem::path(p)).string();
    }
    bool directory = false;
    if (isDirectory) {
        directory = *isDirectory;
    } else {
        std::error_code ec;
        // With the error code, a path that does not exist counts as not a directory.
        directory = std::filesystem::is_directory(p, ec);
    }
    if (directory && p.back() != '/') p += '/';
    std::string text = "file://localhost" + URLParser::escapePathBytes(p);
    // Escaped bytes are always legal, so this cannot fail.
    return *URLParser::make(text, nullptr);
}

URL URL::absoluteURL() const {
    if (!state_->base) return *this;  // its relative string is its absolute one
    // Relative string empty and no base: the absolute string and its parts now stand alone.
    return URL(State{{}, nullptr, state_->absolute, state_->parts});
}

std::string URL::resourceSpecifier() const {
    if (state_->base) return state_->relative;
    if (parts().scheme) return state_->absolute.substr(parts().scheme->size() + 1);
    return state_->absolute;
}

std::optional<std::string> URL::host() const {
    if (!parts().host || parts().host->empty()) return std::nullopt;
    return parts().host;
}

std::optional<std::string> URL::user() const {
    if (!parts().userInfo) return std::nullopt;
    // Without a ":" the whole user info is the user, and password() is none.
    return decodedOrRaw(parts().userInfo->substr(0, parts().userInfo->find(':')));
}

std::optional<std::string> URL::password() const {
    if (!parts().userInfo) return std::nullopt;
    std::size_t colon = parts().userInfo->find(':');
    if (colon == std::string::npos) return std::nullopt;
    return decodedOrRaw(parts().userInfo->substr(colon + 1));
}

std::string URL::path() const {
    // The path is cut at the first ";" and loses one trailing "/" unless it is "/" itself. Unlike
    // user(), a path that fails to decode comes back empty.
    std::string raw = parts().path.substr(0, parts().path.find(';'));
    if (raw.size() > 1 && raw.back() == '/') raw.pop_back();
    return stringByReplacingPercentEscapesUsingEncoding(raw, StringEncoding::UTF8).value_or(std::string());
}

std::optional<std::string> URL::parameterString() const {
    std::size_t semicolon = parts().path.find(';');
    if (semicolon == std::string::npos) return std::nullopt;
    return parts().path.substr(semicolon + 1);
}

std::string URL::lastPathComponent() const {
    std::string p = path();
    // "" and "/" are returned as they are; "/a/b" gives "b".
    if (p.size() <= 1) return p;
    return p.substr(p.rfind('/') + 1);
}

std::string URL::pathExtension() const {
    std::string last = lastPathComponent();
    std::size_t dot = last.rfind('.');
    // Taken after the last dot: "a.tar.gz" gives "gz".
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

URL URL::URLByAppendingPathComponent(std::string_view component) const {
    Parts p = parts();
    std::size_t semicolon = p.path.find(';');
    std::string head = p.path.substr(0, semicolon);
    std::string tail = semicolon == std::string::npos ? std::string() : p.path.substr(semicolon);
    // "/a" with "b" gives "/a/b"; parameters stay after it, so "/a;p" gives "/a/b;p".
    if (head.empty() || head.back() != '/') head += '/';
    head += URLParser::escapePathBytes(component);
    p.path = head + tail;
    // Built from legal pieces, so it parses; should it ever not, the URL stays as it was.
    if (auto url = URLParser::make(URLParser::compose(p), nullptr)) return *url;
    return absoluteURL();
}

bool URL::isFileURL() const {
    // The scheme is compared without regard to case, so "FILE:" counts too.
    return parts().scheme && equalsIgnoringCase(*parts().scheme, "file");
}

std::string URL::description() const {
    if (!state_->base) return state_->absolute;
    return state_->relative + " -- " + state_->base->description();
}

bool URL::operator==(const URL& o) const {
    // Copies share their state, so the same pointer means equal without comparing strings.
    if (state_ == o.state_) return true;
    if (relativeString() != o.relativeString()) return false;
    const auto& base = state_->base;
    const auto& otherBase = o.state_->base;
    // A relative URL never equals an absolute one, even with the same absolute string; bases are
    // compared in turn.
    if (!base || !otherBase) return !base && !otherBase;
    return *base == *otherBase;
}

std::string hostAndPort(std::string_view host, std::optional<int> port) {
    // Built by appending: GCC 12 at -O2 sees a possible overlap in "[" + std::string (an
    // insert at the front) that cannot happen, and warns (-Wrestrict).
    std::string out;
    // Any colon marks an IPv6 literal, which is bracketed: ("::1", 8080) gives "[::1]:8080".
    bool ipv6 = host.find(':') != std::string_view::npos;
    if (ipv6) out += '[';
    out += host;
    if (ipv6) out += ']';
    if (port) {
        out += ':';
        out += std::to_string(*port);
    }
    return out;
}

}  // namespace platform
