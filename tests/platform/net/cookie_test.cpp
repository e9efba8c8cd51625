/*
 * Tests cookies in three layers: parsing Set-Cookie header fields for a URL into cookie objects,
 * the shared cookie storage that decides which cookies a URL gets back, and a cookie collection
 * bounded per domain, in total and per cookie size. A manual clock fixes the current time so
 * expiry is predictable. Each storage test drops all singletons before and after, so the shared
 * jar starts empty and leaves nothing behind.
 */
#include "platform/net/http_cookie.h"

#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/singletons.h"
#include "platform/net/cookie_collection.h"
#include "platform/net/http_cookie_storage.h"
#include "tests/platform/net/stream_runner.h"

using platform::HTTPCookie;
using platform::HTTPCookieStorage;

namespace {

// Builds one Set-Cookie field per string and parses them against the URL, which supplies the
// default domain and path.
std::vector<HTTPCookie> parse(const std::string& url, std::vector<std::string> setCookies) {
    std::vector<platform::HTTPMessage::HeaderField> fields;
    for (auto& v : setCookies) fields.emplace_back("Set-Cookie", v);
    return HTTPCookie::cookiesWithResponseHeaderFields(fields, nettest::url(url));
}

TEST(HTTPCookie, DomainsMustFitTheHostThatSetsThem) {
    struct Case {
        const char* url;
        const char* setCookie;
        const char* domain;  // nullptr: refused
    };
    // A Domain is accepted only when the host equals it or lies under it and it is more than a
    // bare top-level name; it is then lowercased and given a leading dot, while a cookie without
    // Domain keeps the exact host. An IP host accepts only its own full address, and a cookie
    // without a name is refused.
    for (const Case& c : std::initializer_list<Case>{
             {"http://www.news.example.com/", "a=1", "www.news.example.com"},
             {"http://www.news.example.com/", "a=1; Domain=news.example.com", ".news.example.com"},
             {"http://www.news.example.com/", "a=1; Domain=.EXAMPLE.com", ".example.com"},
             {"http://www.news.example.com/", "a=1; Domain=other.com", nullptr},
             {"http://www.news.example.com/", "a=1; Domain=com", nullptr},
             {"http://news.example.com/", "a=1; Domain=wnews.example.com", nullptr},
             {"http://127.0.0.1/", "a=1; Domain=0.0.1", nullptr},
             {"http://127.0.0.1/", "a=1; Domain=127.0.0.1", "127.0.0.1"},
             {"http://localhost/", "a=1; Domain=localhost", ".localhost"},
             {"http://h.example.com/", "=nameless", nullptr},
         }) {
        auto cookies = parse(c.url, {c.setCookie});
        if (!c.domain) {
            EXPECT_TRUE(cookies.empty()) << c.url << " " << c.setCookie;
            continue;
        }
        ASSERT_EQ(cookies.size(), 1u) << c.setCookie;
        EXPECT_EQ(cookies[0].domain(), c.domain) << c.setCookie;
    }
}

TEST(HTTPCookie, ReadsPathExpiryAndFlags) {
    platform::testing::ManualClock clock(1767225600.0);  // 2026-01-01
    // The URL path is /feeds/news.xml, so a cookie without Path takes /feeds, the part before the
    // last slash.
    auto cookies = parse("http://h.example.com/feeds/news.xml",
                         {"a=1", "b=2; Path=/x; Secure; HttpOnly",
                          "c=3; Expires=Wed, 09-Jun-2027 10:18:14 GMT; Max-Age=60",
                          "d=4; expires=Thu, 01 Jan 1970 00:00:00 GMT", "e=5, f=6; Path=/"});
    ASSERT_EQ(cookies.size(), 6u);
    EXPECT_EQ(cookies[0].path(), "/feeds");
    EXPECT_TRUE(cookies[0].isSessionOnly());
    EXPECT_EQ(cookies[1].path(), "/x");
    EXPECT_TRUE(cookies[1].isSecure());
    EXPECT_TRUE(cookies[1].isHTTPOnly());
    EXPECT_EQ(cookies[2].expiresDate()->seconds, 1767225600.0 + 60);  // Max-Age wins
    // An expiry at the Unix epoch is already past.
    EXPECT_TRUE(cookies[3].isExpired(platform::Date::now()));
    EXPECT_EQ(cookies[4].name(), "e");
    EXPECT_EQ(cookies[5].name(), "f");

    auto expires = parse("http://h.example.com/", {"g=7; Expires=Wed, 09-Jun-2027 10:18:14 GMT"});
    // Without Max-Age, the Expires date is read as GMT into seconds.
    EXPECT_EQ(expires[0].expiresDate()->seconds, 1812536294.0);
}

TEST(HTTPCookieStorage, AppliesDomainPathSecureAndExpiryRules) {
    platform::testing::ManualClock clock;
    platform::Singletons::dropAll();
    auto jar = HTTPCookieStorage::sharedHTTPCookieStorage();
    auto url = nettest::url("http://www.example.com/feeds/");
    // host has no Domain, so it goes back only to this exact host, under the default path /feeds;
    // deep is under /feeds/news.
    jar->setCookiesForURL(parse("http://www.example.com/feeds/",
                                {"host=1", "dom=2; Domain=example.com; Path=/", "deep=3; Path=/feeds/news",
                                 "sec=4; Secure; Path=/", "soon=5; Max-Age=10; Path=/"}),
                          url, std::nullopt);
    auto names = [&](const std::string& address) {
        std::string out;
        for (auto& c : jar->cookiesForURL(nettest::url(address))) out += c.name() + " ";
        return out;
    };
    EXPECT_EQ(names("http://www.example.com/feeds/news/today"), "deep host dom soon ");  // longer paths first
    // https adds sec; deep is left out because /feeds/x is not under /feeds/news.
    EXPECT_EQ(names("https://www.example.com/feeds/x"), "host dom sec soon ");
    // Another host under example.com gets only the Domain cookie; every other cookie is host-only.
    EXPECT_EQ(names("http://img.example.com/feeds/"), "dom ");
    // /feedsx is not under /feeds because a path matches only up to a slash, so host is left out.
    EXPECT_EQ(names("http://www.example.com/feedsx"), "dom soon ");
    // Eleven seconds pass soon's ten-second Max-Age; at / the /feeds cookies don't match and sec
    // needs https, leaving dom.
    clock.advance(11);
    EXPECT_EQ(names("http://www.example.com/"), "dom ");

    // A newer cookie with the same name, domain and path replaces the old one; expiry deletes.
    jar->setCookiesForURL(parse("http://www.example.com/", {"dom=9; Domain=example.com; Path=/"}), url, std::nullopt);
    // example.com itself is under the Domain, so dom comes back with the new value.
    EXPECT_EQ(jar->cookiesForURL(nettest::url("http://example.com/"))[0].value(), "9");
    // Max-Age=0 expires the new cookie at once, which deletes the stored one.
    jar->setCookiesForURL(parse("http://www.example.com/", {"dom=; Domain=example.com; Path=/; Max-Age=0"}), url,
                          std::nullopt);
    EXPECT_TRUE(jar->cookiesForURL(nettest::url("http://example.com/")).empty());

    // A cookie object made for another domain is not stored for this URL.
    auto foreign = HTTPCookie::cookieWithProperties({.name = "x", .value = "1", .domain = ".other.com"});
    // The cookie's domain does not fit the URL, so the jar drops it.
    jar->setCookiesForURL({*foreign}, url, std::nullopt);
    EXPECT_EQ(names("http://www.other.com/"), "");

    // At /feeds/ over http only host remains: dom was deleted, sec needs https, soon expired and
    // deep is under a longer path; the result is one Cookie field.
    EXPECT_EQ(HTTPCookie::requestHeaderFieldsWithCookies(jar->cookiesForURL(nettest::url("http://www.example.com/feeds/"))),
              (std::vector<platform::HTTPMessage::HeaderField>{{"Cookie", "host=1"}}));
    platform::Singletons::dropAll();
}

// A cookie whose value is valueBytes copies of one letter, so its counted size is easy to work
// out.
HTTPCookie sized(const std::string& name, std::size_t valueBytes, const std::string& domain = "h.example.com") {
    return *HTTPCookie::cookieWithProperties({.name = name, .value = std::string(valueBytes, 'v'), .domain = domain});
}

std::string namesIn(const std::vector<HTTPCookie>& cookies) {
    std::string out;
    for (const auto& c : cookies) out += c.name() + " ";
    return out;
}

TEST(CookieCollection, KeepsEachDomainAndTheWholeWithinItsLimitsEvictingTheOldestFirst) {
    // Small limits to trace by hand: three per domain, five in all, forty bytes per cookie.
    platform::CookieCollection jar({.perDomain = 3, .total = 5, .bytesPerCookie = 40});
    for (const char* name : {"a", "b", "c", "d"}) jar.set(sized(name, 1));
    EXPECT_EQ(namesIn(jar.all()), "b c d ");  // one domain: its oldest went
    jar.set(sized("b", 2));                   // replaced: now the newest
    // e makes four for one domain, so c, now the oldest there, goes: the order was c d b.
    jar.set(sized("e", 1));
    EXPECT_EQ(namesIn(jar.all()), "d b e ");
    // ".h.example.com" counts against the same domain as "h.example.com".
    jar.set(sized("f", 1, ".H.example.com"));
    // d, the oldest of the domain, went: dotted and upper-case forms share one count.
    EXPECT_EQ(namesIn(jar.all()), "b e f ");
    jar.set(sized("x", 1, "other.example.com"));
    jar.set(sized("y", 1, "other.example.com"));
    jar.set(sized("z", 1, "other.example.com"));  // past the total: the oldest of all went
    // z made six in all, so b, the oldest of every domain, went.
    EXPECT_EQ(namesIn(jar.all()), "e f x y z ");
    // Both the plain and the dotted domain match a host under them; other.example.com's cookies do
    // not.
    EXPECT_EQ(namesIn(jar.forHost("www.h.example.com")), "e f ");

    // Name, value, domain ("h.example.com", 13) and path ("/") count: 40 fits, 41 does not.
    EXPECT_TRUE(jar.set(sized("g", 40 - 1 - 13 - 1)));
    EXPECT_FALSE(jar.set(sized("big", 40 - 3 - 13 - 1 + 1)));
    // The refused big cookie evicted nothing.
    EXPECT_EQ(namesIn(jar.all()), "f x y z g ");  // the jar was full: "e", the oldest, went
}

// A flood of distinct cookies from many sites: the jar stays within its limits, keeps the
// newest, and a store costs the same key comparisons when the jar is full as when it was
// nearly empty (a jar that scanned itself would cost thousands per store).
TEST(HTTPCookieStorage, AFloodOfCookiesStaysWithinTheLimitsAndEachStoreCostsTheSame) {
    platform::testing::ManualClock clock;
    platform::Singletons::dropAll();
    auto jar = HTTPCookieStorage::sharedHTTPCookieStorage();
    // The expectations below take the shared jar to use these default limits.
    const platform::CookieLimits limits;
    // 40 × 250 = 10,000 cookies, far past the limits.
    constexpr int kSites = 40, kPerSite = 250;
    auto site = [](int s) { return "http://site" + std::to_string(s) + ".example.com/"; };
    std::vector<double> workPerStore;
    for (int s = 0; s < kSites; ++s) {
        std::vector<std::string> fields;
        // Distinct names per site, each with an hour's Max-Age, so none expires while the clock
        // stands still.
        for (int k = 0; k < kPerSite; ++k) fields.push_back("c" + std::to_string(k) + "=v; Max-Age=3600");
        auto before = jar->workCountForTesting();
        jar->setCookiesForURL(parse(site(s), fields), nettest::url(site(s)), std::nullopt);
        // Average work per cookie for this site: the counter's growth divided by 250.
        workPerStore.push_back(double(jar->workCountForTesting() - before) / kPerSite);
    }
    auto all = jar->cookies();
    // The jar ends exactly full.
    EXPECT_EQ(all.size(), limits.total);
    // The newest survive: the last site's last cookies, never its first ones.
    EXPECT_EQ(jar->cookiesForURL(nettest::url(site(kSites - 1))).size(), limits.perDomain);
    // Later sites evicted every cookie of the first one.
    EXPECT_TRUE(jar->cookiesForURL(nettest::url(site(0))).empty());
    // Each site's average stays at most eight, whether the jar was empty or full when it began.
    for (int s = 0; s < kSites; ++s) EXPECT_LE(workPerStore[s], 8.0) << "site " << s;
    platform::Singletons::dropAll();
}

}  // namespace
