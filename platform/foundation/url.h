// URL: the platform's URL object. An immutable value: the string it was made from,
// optionally a base URL it is relative to, and the parts of the absolute URL.
//
// Parsing splits the text as RFC 3986 does (scheme, authority, path, query, fragment) and
// reads it as the platform does:
//   - `URLWithString` accepts printable ASCII only and returns std::nullopt for a string with
//     a character that must be escaped (blank, " < > \ ^ ` { | }, controls, non-ASCII), a "%"
//     not followed by two hex digits, a bad port or a bad IP literal. Nothing is escaped or
//     repaired silently: escape first (url_escape.h) when the text may need it.
//     "[" "]" and a second "#" are accepted where they stand, as the legacy escape set leaves
//     them unescaped.
//   - `path()` is percent-decoded (UTF-8), without the ";" parameter string and without a
//     trailing "/" ("http://h/a/b/" -> "/a/b"; "http://h/" -> "/"; "http://h" -> "").
//   - `parameterString()` is the text after the first ";" of the path, `query()` and
//     `fragment()` are as written (still escaped); `user()` and `password()` are decoded.
//   - Custom schemes work like any other: "play://x/y" has host "x"; "mmbridge:close?a=1"
//     has path "close" and query "a=1".
//
// A relative URL keeps its own string and its base; `absoluteString()` / `absoluteURL()`
// resolve it (RFC 3986, section 5), and every part accessor reads the resolved URL.
//
//   auto base = URL::URLWithString("http://example.com/feeds/news.xml");
//   auto img = URL::URLWithStringRelativeToURL("../img/a.png?x=1", *base);
//   img->relativeString();   // "../img/a.png?x=1"
//   img->absoluteString();   // "http://example.com/img/a.png?x=1"
//   img->lastPathComponent(); // "a.png"
//
// Thread-safe: a URL is immutable; its copies share it whole, so a copy costs the same
// whatever the address's length (an address may be as long as the page that made it chose).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class URL {
public:
    // std::nullopt for text that is not a URL (see above).
    static std::optional<URL> URLWithString(std::string_view text);
    // Relative to `base`; a string with its own scheme stands alone (the base is dropped).
    static std::optional<URL> URLWithStringRelativeToURL(std::string_view text, const URL& base);
    // "file://localhost/abs/path", the path percent-escaped; a relative path is taken from the
    // current directory. A directory (as told, or as found on disk) ends with "/".
    static URL fileURLWithPath(std::string_view path, std::optional<bool> isDirectory = std::nullopt);

    URL(const URL&) = default;  // no move: a URL moved from stays a URL
    URL& operator=(const URL&) = default;

    const std::string& relativeString() const { return state_->base ? state_->relative : state_->absolute; }
    const URL* baseURL() const { return state_->base.get(); }
    const std::string& absoluteString() const { return state_->absolute; }
    URL absoluteURL() const;

    const std::optional<std::string>& scheme() const { return state_->parts.scheme; }
    // Everything after "scheme:" (the relative string itself for a relative URL).
    std::string resourceSpecifier() const;
    std::optional<std::string> host() const;
    std::optional<int> port() const { return state_->parts.port; }
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    std::string path() const;
    std::optional<std::string> parameterString() const;
    const std::optional<std::string>& query() const { return state_->parts.query; }
    const std::optional<std::string>& fragment() const { return state_->parts.fragment; }

    std::string lastPathComponent() const;
    std::string pathExtension() const;
    // The component escaped and added to the path (before any parameters, query and
    // fragment), with a "/" between; the result is absolute.
    URL URLByAppendingPathComponent(std::string_view component) const;

    bool isFileURL() const;
    // The relative string, then " -- " and the base's description when there is a base.
    std::string description() const;

    bool operator==(const URL& o) const;
    bool operator!=(const URL& o) const { return !(*this == o); }

private:
    friend class URLParser;

    // The RFC 3986 parts of a reference.
    struct Parts {
        std::optional<std::string> scheme;
        std::optional<std::string> authority;  // between "//" and the path
        std::string path;                       // as written: escaped, with parameters
        std::optional<std::string> query;
        std::optional<std::string> fragment;
        // From the authority:
        std::optional<std::string> userInfo;
        std::optional<std::string> host;        // IP literals without their brackets
        std::optional<int> port;
    };

    struct State {
        std::string relative;  // with a base only: without one it is the absolute string
        std::shared_ptr<const URL> base;
        std::string absolute;
        Parts parts;  // of absolute
    };

    explicit URL(State state) : state_(std::make_shared<const State>(std::move(state))) {}
    const Parts& parts() const { return state_->parts; }

    std::shared_ptr<const State> state_;  // never null
};

}  // namespace platform
