// A proxy that wants credentials (407): the request's proxy credentials or the delegate's
// answer it, and the session presents them to the same proxy afterwards.
#include "tests/src/http/asi_auth_test_support.h"
#include "tests/support/net/loopback_proxy.h"

using asitest::AnsweringDelegate;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;
using testsupport::LoopbackProxy;

namespace {

// The exact Proxy-Authorization value the proxy should record once a request answers its challenge
// with the credentials this fixture requires.
constexpr const char* kProxyAuthorization = "Basic cHJveHk6cGFzcw==";  // proxy:pass

class ASIAuthProxy : public asitest::ASITest {
protected:
    // The proxy demands proxy/pass, and the origin route answers 200 "through", so a body of
    // "through" shows that the request got past the proxy.
    ASIAuthProxy() : proxy(LoopbackProxy::Options{.requireCredentials = std::make_pair("proxy", "pass")}) {
        server.route("/x", HTTPServerResponse::text(200, "through"));
    }
    // Builds a fresh request for /x sent through the loopback proxy, with no credentials set, so
    // each test decides where the proxy credentials come from.
    std::shared_ptr<ASIHTTPRequest> request() {
        auto r = ASIHTTPRequest::requestWithURL(asitest::url(server.url("/x")));
        r->setProxyHost("127.0.0.1");
        r->setProxyPort(proxy.port());
        return r;
    }
    LoopbackHTTPServer server;
    LoopbackProxy proxy;
};

TEST_F(ASIAuthProxy, TheRequestsProxyCredentialsAnswerAndTheSessionRemembersThem) {
    auto first = request();
    first->setProxyUsername("proxy");
    first->setProxyPassword("pass");
    first->startSynchronous();
    ASSERT_FALSE(first->error().isSet()) << first->error().description();
    EXPECT_EQ(first->responseString(), "through");
    EXPECT_EQ(first->proxyAuthenticationScheme(), "Basic");
    EXPECT_EQ(first->proxyAuthenticationRealm(), "loopback proxy");
    // The first attempt goes out without credentials (the empty entry) and gets the 407; the retry
    // carries the request's credentials, so the proxy records exactly two entries.
    EXPECT_EQ(proxy.authorizations(), (std::vector<std::string>{"", kProxyAuthorization}));
    // The origin server never sees the proxy's credentials.
    EXPECT_FALSE(server.requests().back().header("Proxy-Authorization").has_value());

    // This request sets no proxy credentials of its own, so any it sends must come from what the
    // session kept after the first request.
    auto later = request();
    later->setShouldAttemptPersistentConnection(false);  // the proxy relays a connection it has let through
    later->startSynchronous();
    EXPECT_EQ(later->responseString(), "through");
    // Two entries come from the first request, and one comes from this request, which sent the
    // remembered credentials at once without a 407 round trip.
    EXPECT_EQ(proxy.authorizations().size(), 3u);
    EXPECT_EQ(proxy.authorizations().back(), kProxyAuthorization);
}

TEST_F(ASIAuthProxy, TheDelegateSuppliesProxyCredentials) {
    auto delegate = std::make_shared<AnsweringDelegate>();
    delegate->answers.push_back({"proxy", "pass"});
    auto r = request();
    r->setDelegate(delegate);
    r->startAsynchronous();
    // The delegate is asked only the proxy question, once, and never the origin question, because
    // the origin route needs no credentials.
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_TRUE(delegate->finished()) << delegate->error.description();
    EXPECT_EQ(delegate->proxyAsked, 1);
    EXPECT_EQ(delegate->asked, 0);
    EXPECT_EQ(r->responseString(), "through");
}

TEST_F(ASIAuthProxy, RefusedProxyCredentialsAskAgainAndNobodyToAskFails) {
    auto delegate = std::make_shared<AnsweringDelegate>();
    // The proxy refuses the wrong password and asks again; the second queued answer cancels, which
    // ends the request with an authentication error.
    delegate->answers.push_back({"proxy", "wrong"});  // then no answer: cancelled below
    delegate->answers.push_back({"", "", true});
    auto r = request();
    r->setDelegate(delegate);
    r->startAsynchronous();
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_EQ(delegate->proxyAsked, 2);
    EXPECT_EQ(delegate->error.code, asi_error::kAuthentication);
    // Refused credentials are not kept, so the session's proxy store stays empty after the
    // failure.
    EXPECT_TRUE(ASIHTTPRequest::sessionProxyCredentialsStore().empty());
}

}  // namespace
