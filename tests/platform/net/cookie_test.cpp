#include "platform/net/http_cookie.h"

#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/singletons.h"
#include "platform/net/http_cookie_storage.h"
#include "tests/platform/net/stream_runner.h"

using platform::HTTPCookie;
using platform::HTTPCookieStorage;

namespace {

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
    EXPECT_TRUE(cookies[3].isExpired(platform::Date::now()));
    EXPECT_EQ(cookies[4].name(), "e");
    EXPECT_EQ(cookies[5].name(), "f");

    auto expires = parse("http://h.example.com/", {"g=7; Expires=Wed, 09-Jun-2027 10:18:14 GMT"});
    EXPECT_EQ(expires[0].expiresDate()->seconds, 1812536294.0);
}

TEST(HTTPCookieStorage, AppliesDomainPathSecureAndExpiryRules) {
    platform::testing::ManualClock clock;
    platform::Singletons::dropAll();
    auto jar = HTTPCookieStorage::sharedHTTPCookieStorage();
    auto url = nettest::url("http://www.example.com/feeds/");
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
    EXPECT_EQ(names("https://www.example.com/feeds/x"), "host dom sec soon ");
    EXPECT_EQ(names("http://img.example.com/feeds/"), "dom ");
    EXPECT_EQ(names("http://www.example.com/feedsx"), "dom soon ");
    clock.advance(11);
    EXPECT_EQ(names("http://www.example.com/"), "dom ");

    // A newer cookie with the same name, domain and path replaces the old one; expiry deletes.
    jar->setCookiesForURL(parse("http://www.example.com/", {"dom=9; Domain=example.com; Path=/"}), url, std::nullopt);
    EXPECT_EQ(jar->cookiesForURL(nettest::url("http://example.com/"))[0].value(), "9");
    jar->setCookiesForURL(parse("http://www.example.com/", {"dom=; Domain=example.com; Path=/; Max-Age=0"}), url,
                          std::nullopt);
    EXPECT_TRUE(jar->cookiesForURL(nettest::url("http://example.com/")).empty());

    // A cookie object made for another domain is not stored for this URL.
    auto foreign = HTTPCookie::cookieWithProperties({.name = "x", .value = "1", .domain = ".other.com"});
    jar->setCookiesForURL({*foreign}, url, std::nullopt);
    EXPECT_EQ(names("http://www.other.com/"), "");

    EXPECT_EQ(HTTPCookie::requestHeaderFieldsWithCookies(jar->cookiesForURL(nettest::url("http://www.example.com/feeds/"))),
              (std::vector<platform::HTTPMessage::HeaderField>{{"Cookie", "host=1"}}));
    platform::Singletons::dropAll();
}

}  // namespace
