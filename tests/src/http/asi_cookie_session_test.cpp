// Cookies: what responses set is kept (for the host that set it) and sent back, joined
// with "; "; a cookie for a foreign domain is refused; a Secure cookie goes only over
// https; the session's cookies are replaced by identity and cleared with the session.
#include <atomic>

#include "platform/net/cookie_collection.h"
#include "platform/net/http_cookie_storage.h"
#include "tests/src/http/asi_test_support.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/test_certificate.h"

using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Builds a cookie for the test host from the given properties, dereferencing the created cookie.
platform::HTTPCookie cookie(std::string name, std::string value, std::string domain = "127.0.0.1") {
    platform::HTTPCookie::Properties p;
    p.name = std::move(name);
    p.value = std::move(value);
    p.domain = std::move(domain);
    return *platform::HTTPCookie::cookieWithProperties(p);
}

class ASICookieSession : public asitest::ASITest {
protected:
    ASICookieSession() {
        // /set sets four cookies: two plain ones, one for a foreign domain, which is refused, and
        // one marked Secure, which is kept but sent only over https.
        server.route("/set", HTTPServerResponse::text(200, "set")
                                 .header("Set-Cookie", "a=1; Path=/")
                                 .header("Set-Cookie", "b=2; Path=/")
                                 .header("Set-Cookie", "evil=1; Domain=example.com; Path=/")
                                 .header("Set-Cookie", "token=t; Path=/; Secure"));
        // Every other path answers 200 "ok", so any URL can be fetched and its Cookie header read
        // back.
        server.setFallback([](const auto&) { return HTTPServerResponse::text(200, "ok"); });
    }
    // Runs a request synchronously, keeps it in `last`, and returns what the server received, so
    // callers can inspect the Cookie header that was sent.
    testsupport::HTTPServerRequest fetch(const std::string& url, bool persistence = true) {
        auto r = ASIHTTPRequest::requestWithURL(asitest::url(url));
        r->setUseCookiePersistence(persistence);
        r->startSynchronous();
        EXPECT_FALSE(r->error().isSet()) << r->error().description();
        last = r;
        return server.requests().back();
    }
    LoopbackHTTPServer server;
    std::shared_ptr<ASIHTTPRequest> last;
};

TEST_F(ASICookieSession, CookiesAResponseSetsAreSentBackButNotAForeignDomainsOrASecureOne) {
    fetch(server.url("/set"));
    std::vector<std::string> names;
    for (const auto& c : last->responseCookies()) names.push_back(c.name());
    // The foreign-domain cookie is dropped and the other three keep their order from the response.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "token"}));
    ASSERT_EQ(ASIHTTPRequest::sessionCookies().size(), 3u);

    // Plain http carries only the two non-Secure cookies, joined with "; ".
    EXPECT_EQ(fetch(server.url("/next")).header("Cookie"), "a=1; b=2");
    // With cookie persistence off, no stored cookie is attached at all.
    EXPECT_FALSE(fetch(server.url("/next"), false).header("Cookie").has_value());

    // The same host over https gets the Secure cookie too.
    LoopbackHTTPServer secure({.tls = true});
    secure.route("/s", HTTPServerResponse::echo);
    // Trusts the test certificate for the duration of this scope, so the TLS connection to the
    // loopback server can succeed.
    testsupport::CAFileOverride trust(testsupport::TestCertificate::shared().certificatePath());
    auto r = ASIHTTPRequest::requestWithURL(asitest::url(secure.url("/s")));
    r->startSynchronous();
    ASSERT_FALSE(r->error().isSet()) << r->error().description();
    // Over https the Secure cookie is sent as well, after the others.
    EXPECT_EQ(secure.requests().back().header("Cookie"), "a=1; b=2; token=t");
}

TEST_F(ASICookieSession, TheRequestsOwnCookiesInOrderAndNeverASecureOneInTheClear) {
    auto r = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/own")));
    r->setUseCookiePersistence(false);
    platform::HTTPCookie::Properties secret;
    secret.name = "s";
    secret.value = "x";
    secret.domain = "127.0.0.1";
    secret.secure = true;
    // The request's own cookies keep their order, and the Secure one is skipped because the URL is
    // plain http.
    r->setRequestCookies({cookie("a", "1"), *platform::HTTPCookie::cookieWithProperties(secret), cookie("b", "2")});
    r->startSynchronous();
    EXPECT_EQ(server.requests().back().header("Cookie"), "a=1; b=2");
}

TEST_F(ASICookieSession, SessionCookiesAreReplacedByIdentityAndClearedWithTheSession) {
    ASIHTTPRequest::addSessionCookie(cookie("a", "1"));
    ASIHTTPRequest::addSessionCookie(cookie("b", "2"));
    // Adding a second "a" replaces the first and moves it to the end, so the list reads b=2 then
    // a=3.
    ASIHTTPRequest::addSessionCookie(cookie("a", "3"));
    auto cookies = ASIHTTPRequest::sessionCookies();
    ASSERT_EQ(cookies.size(), 2u);
    EXPECT_EQ(cookies[0].name(), "b");
    EXPECT_EQ(cookies[1].value(), "3");

    // Cookies and a stored credential are put in place first, so the clear below has something to
    // remove from each.
    fetch(server.url("/set"));
    ASISessionCredentials entry;
    entry.credentials = makeASICredentials("reader", "secret");
    entry.url = asitest::url(server.url("/private"));
    ASIHTTPRequest::storeAuthenticationCredentialsInSessionStore(entry);

    // Clearing the session empties its cookies, its credentials and the shared cookie storage, so
    // the next request sends no Cookie header.
    ASIHTTPRequest::clearSession();
    EXPECT_TRUE(ASIHTTPRequest::sessionCookies().empty());
    EXPECT_TRUE(ASIHTTPRequest::sessionCredentialsStore().empty());
    EXPECT_TRUE(platform::HTTPCookieStorage::sharedHTTPCookieStorage()->cookies().empty());
    EXPECT_FALSE(fetch(server.url("/next")).header("Cookie").has_value());
}

// Replies that each set 500 new cookies: the jar and the session keep the newest within the
// per-domain limit, and each reply costs the jar the same key comparisons as the first
// full one (a jar that scanned itself per cookie would cost it thousands more each time).
TEST_F(ASICookieSession, AFloodOfCookiesStaysWithinTheJarsLimitsAtTheSameCostPerReply) {
    constexpr int kReplies = 12, kPerReply = 500;
    std::atomic<int> reply{0};
    // Reply r sets cookies named r<r>c0 through r<r>c499; the atomic counter keeps the reply
    // numbers distinct across calls.
    server.route("/flood", [&](const testsupport::HTTPServerRequest&) {
        int r = reply++;
        auto response = HTTPServerResponse::text(200, "ok");
        for (int k = 0; k < kPerReply; ++k)
            response.header("Set-Cookie", "r" + std::to_string(r) + "c" + std::to_string(k) + "=v; Path=/");
        return response;
    });
    auto jar = platform::HTTPCookieStorage::sharedHTTPCookieStorage();
    std::vector<std::uint64_t> work;
    for (int r = 0; r < kReplies; ++r) {
        // The jar's work counter is read before and after each fetch, so each entry holds the cost
        // of one reply.
        auto before = jar->workCountForTesting();
        fetch(server.url("/flood"));
        work.push_back(jar->workCountForTesting() - before);
    }
    const platform::CookieLimits limits;
    auto kept = jar->cookiesForURL(asitest::url(server.url("/")));
    // Only the newest cookies are kept: all come from the last reply (r11), running from c(500 -
    // perDomain) up to c499.
    ASSERT_EQ(kept.size(), limits.perDomain);
    EXPECT_EQ(kept.front().name(), "r" + std::to_string(kReplies - 1) + "c" + std::to_string(kPerReply - limits.perDomain));
    EXPECT_EQ(kept.back().name(), "r" + std::to_string(kReplies - 1) + "c" + std::to_string(kPerReply - 1));
    EXPECT_EQ(ASIHTTPRequest::sessionCookies().size(), limits.perDomain);
    // Reply 0 is not compared, because it starts from an empty jar; reply 1 sets the bound, and
    // the whole cost must stay within 8 × 500 = 4000 comparisons.
    for (int r = 1; r < kReplies; ++r) EXPECT_LE(work[r], work[1]) << "reply " << r;
    EXPECT_LE(work[1], std::uint64_t(8 * kPerReply));
}

}  // namespace
