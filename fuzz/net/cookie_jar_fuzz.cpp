// Fuzzes the cookie jar as replies fill it: the input's lines are the Set-Cookie fields of
// replies, each reply opened by a line "@<digit><path>" that names the URL it came from
// (the digit picks one of a few hosts). Every reply's cookies are read and stored as a
// connection stores them, in a jar of small limits so that inputs reach them. The first
// byte picks the accept policy.
//
// Checked after every reply besides "no crash": the jar keeps its limits (in all, per
// domain, per cookie), holds one cookie per identity, holds only cookies whose domain
// matches a host that sent it, keeps the last cookie a reply stored, and answers a URL
// only cookies that apply to it.
//   cmake --preset fuzz && cmake --build --preset fuzz --target cookie_jar_fuzz
//   build/fuzz/fuzz/net/cookie_jar_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/ascii.h"
#include "platform/foundation/date.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url.h"
#include "platform/net/http_cookie.h"
#include "platform/net/http_cookie_storage.h"

namespace {

constexpr platform::CookieLimits kLimits{/*perDomain=*/4, /*total=*/10, /*bytesPerCookie=*/200};
const char* const kHosts[] = {"example.com", "www.example.com", "a.b.example.com", "other.example.org",
                              "127.0.0.1",   "localhost",       "EXAMPLE.COM",     "co.uk"};

std::size_t cookieBytes(const platform::HTTPCookie& c) {
    return c.name().size() + c.value().size() + c.domain().size() + c.path().size() + c.comment().size();
}

std::string domainKey(std::string domain) {
    if (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
    return platform::asciiLowercase(domain);
}

void check(bool condition) {
    if (!condition) std::abort();
}

class Replies {
public:
    Replies(platform::HTTPCookieStorage& jar, bool mainDocumentOnly) : jar_(jar), mainDocumentOnly_(mainDocumentOnly) {}

    void open(std::string_view line) {
        take();
        fields_.clear();
        std::string host = kHosts[std::size_t(line.empty() ? 0 : line.front()) % std::size(kHosts)];
        if (!line.empty()) line.remove_prefix(1);
        url_ = platform::URL::URLWithString("http://" + host + std::string(line));
        if (url_) senders_.push_back(platform::asciiLowercase(url_->host().value_or("")));
    }
    void field(std::string_view line) { fields_.emplace_back("Set-Cookie", std::string(line)); }

    // Stores the open reply's cookies and checks the jar.
    void take() {
        if (!url_) return;
        auto cookies = platform::HTTPCookie::cookiesWithResponseHeaderFields(fields_, *url_);
        jar_.setCookiesForURL(cookies, *url_, mainDocumentOnly_ ? mainDocument_ : std::nullopt);
        checkJar(lastKept(cookies));
        for (const auto& cookie : jar_.cookiesForURL(*url_)) check(cookie.appliesToURL(*url_));
        platform::HTTPCookie::requestHeaderFieldsWithCookies(jar_.cookiesForURL(*url_));
        url_.reset();
    }

private:
    // The last cookie of the reply that the jar must now hold: its host may set it, it is
    // within the size limit and has not expired. None under the main-document policy, nor
    // when that cookie expires within the minute (it may be gone by the time it is looked for).
    std::optional<platform::HTTPCookie> lastKept(const std::vector<platform::HTTPCookie>& cookies) const {
        if (mainDocumentOnly_) return std::nullopt;
        std::string host = platform::asciiLowercase(url_->host().value_or(""));
        for (auto it = cookies.rbegin(); it != cookies.rend(); ++it) {
            if (!platform::cookieDomainMatches(host, it->domain())) continue;
            if (cookieBytes(*it) > kLimits.bytesPerCookie || it->isExpired(platform::Date::now().addingTimeInterval(60)))
                return std::nullopt;
            return *it;
        }
        return std::nullopt;
    }

    void checkJar(const std::optional<platform::HTTPCookie>& kept) const {
        auto all = jar_.cookies();
        check(all.size() <= kLimits.total);
        std::map<std::string, std::size_t> perDomain;
        bool keptFound = !kept;
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto& cookie = all[i];
            check(++perDomain[domainKey(cookie.domain())] <= kLimits.perDomain);
            check(cookieBytes(cookie) <= kLimits.bytesPerCookie);
            bool sent = false;
            for (const auto& host : senders_) sent = sent || platform::cookieDomainMatches(host, cookie.domain());
            check(sent);
            for (std::size_t j = i + 1; j < all.size(); ++j) check(!cookie.sameIdentity(all[j]));
            if (kept && cookie.sameIdentity(*kept)) keptFound = cookie.value() == kept->value();
        }
        check(keptFound);
    }

    platform::HTTPCookieStorage& jar_;
    bool mainDocumentOnly_;
    std::optional<platform::URL> mainDocument_ = platform::URL::URLWithString("http://www.example.com/");
    std::optional<platform::URL> url_;
    std::vector<platform::HTTPMessage::HeaderField> fields_;
    std::vector<std::string> senders_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    platform::HTTPCookieStorage jar(kLimits);
    bool mainDocumentOnly = bytes[0] & 1;
    if (mainDocumentOnly) jar.setCookieAcceptPolicy(platform::HTTPCookieStorage::AcceptPolicy::OnlyFromMainDocumentDomain);
    Replies replies(jar, mainDocumentOnly);
    std::string_view text(reinterpret_cast<const char*>(bytes + 1), size - 1);
    for (const std::string& line : platform::split(text, "\n")) {
        if (!line.empty() && line.front() == '@')
            replies.open(std::string_view(line).substr(1));
        else
            replies.field(line);
    }
    replies.take();
    return 0;
}
