// Answering a server's Basic challenge: credentials sent before any challenge, the session
// that remembers them, the delegate that supplies them, refused credentials forgotten, and
// "Authentication needed" when nobody can supply any.
#include <thread>

#include "platform/foundation/thread.h"
#include "platform/net/http_authentication.h"
#include "tests/src/http/asi_auth_test_support.h"

using asitest::AnsweringDelegate;
using asitest::basicProtected;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

class ASIAuthBasic : public asitest::ASITest {
protected:
    ASIAuthBasic() {
        server.route("/private", basicProtected("reader", "secret"));
        server.setFallback([](const auto&) { return HTTPServerResponse::text(200, "open"); });
    }
    std::shared_ptr<ASIHTTPRequest> request(const std::string& path = "/private") {
        return ASIHTTPRequest::requestWithURL(asitest::url(server.url(path)));
    }
    LoopbackHTTPServer server;
};

TEST_F(ASIAuthBasic, CredentialsGoWithTheFirstAttemptAndTheSessionRemembersThem) {
    auto first = request();
    first->setUsername("reader");
    first->setPassword("secret");
    first->startSynchronous();
    ASSERT_FALSE(first->error().isSet()) << first->error().description();
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Basic cmVhZGVyOnNlY3JldA==");

    // A later request to the same server presents them unasked.
    auto later = request();
    later->startSynchronous();
    EXPECT_EQ(later->responseString(), "welcome");
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Basic cmVhZGVyOnNlY3JldA==");
}

TEST_F(ASIAuthBasic, ADomainOrTheSwitchKeepsCredentialsBackUntilAsked) {
    for (bool withDomain : {true, false}) {
        auto r = request("/open");
        r->setUsername("reader");
        r->setPassword("secret");
        if (withDomain)
            r->setDomain("CORP");
        else
            r->setShouldPresentCredentialsBeforeChallenge(false);
        r->startSynchronous();
        EXPECT_FALSE(server.requests().back().header("Authorization").has_value()) << withDomain;
        // Credentials with a domain were never sent as Basic, so the session does not keep them so.
        if (withDomain) {
            EXPECT_TRUE(ASIHTTPRequest::sessionCredentialsStore().empty());
        }
    }
}

TEST_F(ASIAuthBasic, TheDelegateSuppliesCredentialsAndTheRequestRetries) {
    auto delegate = std::make_shared<AnsweringDelegate>();
    delegate->answers.push_back({"reader", "secret"});
    auto r = request();
    r->setDelegate(delegate);
    r->startAsynchronous();
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_TRUE(delegate->finished()) << delegate->error.description();
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_FALSE(delegate->askedOffMainThread);
    EXPECT_EQ(r->responseString(), "welcome");
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_FALSE(server.requests()[0].header("Authorization").has_value());
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Basic cmVhZGVyOnNlY3JldA==");
    EXPECT_EQ(r->authenticationScheme(), "Basic");
    EXPECT_EQ(r->authenticationRealm(), "Feeds");

    auto session = ASIHTTPRequest::sessionCredentialsStore();
    ASSERT_EQ(session.size(), 1u);
    EXPECT_EQ(session[0]->credentials, r->requestCredentials());
    EXPECT_EQ(session[0]->authenticationRealm, "Feeds");
}

TEST_F(ASIAuthBasic, RefusedCredentialsAreForgottenAndTheDelegateIsAskedAgain) {
    auto delegate = std::make_shared<AnsweringDelegate>();
    delegate->answers = {{"reader", "wrong"}, {"reader", "secret"}};
    auto r = request();
    r->setDelegate(delegate);
    r->startAsynchronous();
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_TRUE(delegate->finished()) << delegate->error.description();
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_EQ(server.requestCount(), 3u);

    auto session = ASIHTTPRequest::sessionCredentialsStore();
    ASSERT_EQ(session.size(), 1u);
    EXPECT_EQ((*session[0]->credentials)[platform::kHTTPAuthenticationPassword].stringValue(), "secret");
}

TEST_F(ASIAuthBasic, RefusedSessionCredentialsGoBeforeTheDelegateIsAsked) {
    ASISessionCredentials stale;
    stale.credentials = makeASICredentials("reader", "old");
    stale.url = asitest::url(server.url("/private"));
    stale.authenticationScheme = platform::kHTTPAuthenticationSchemeBasic;
    ASIHTTPRequest::storeAuthenticationCredentialsInSessionStore(stale);

    auto delegate = std::make_shared<AnsweringDelegate>();
    delegate->answers.push_back({"reader", "secret"});
    auto r = request();
    r->setDelegate(delegate);
    r->startAsynchronous();
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_TRUE(delegate->finished()) << delegate->error.description();
    EXPECT_EQ(delegate->asked, 1);
    // Sent before the challenge, then once more through the challenge's object, then the answer.
    EXPECT_EQ(server.requestCount(), 3u);
    for (const auto& entry : ASIHTTPRequest::sessionCredentialsStore())
        EXPECT_NE((*entry->credentials)[platform::kHTTPAuthenticationPassword].stringValue(), "old");
}

TEST_F(ASIAuthBasic, NobodyToAskFailsAsAuthenticationNeeded) {
    struct Case {
        const char* name;
        bool takesQuestions;
        bool cancels;
    };
    for (Case c : {Case{"delegate without the question", false, false}, Case{"delegate that cancels", true, true}}) {
        auto delegate = std::make_shared<AnsweringDelegate>();
        delegate->takesQuestions = c.takesQuestions;
        if (c.cancels) delegate->answers.push_back({"", "", true});
        auto r = request();
        r->setDelegate(delegate);
        r->startAsynchronous();
        ASSERT_TRUE(asitest::waitUntilDone(*delegate)) << c.name;
        EXPECT_EQ(delegate->error.domain, kASIHTTPRequestErrorDomain) << c.name;
        EXPECT_EQ(delegate->error.code, asi_error::kAuthentication) << c.name;
        EXPECT_EQ(delegate->error.localizedDescription(), "Authentication needed") << c.name;
        EXPECT_EQ(delegate->count("failed"), 1u) << c.name;
    }
}

TEST_F(ASIAuthBasic, ChallengesThePlatformCannotAnswer) {
    struct Case {
        const char* path;
        long code;
        const char* description;
    };
    auto bare = HTTPServerResponse::text(401, "");
    auto unknown = HTTPServerResponse::text(401, "").header("WWW-Authenticate", "Kerberos");
    server.route("/bare", bare);
    server.route("/unknown", unknown);
    for (Case c : {Case{"/bare", asi_error::kInternalErrorWhileApplyingCredentials,
                        "Failed to get authentication object from response headers"},
                   Case{"/unknown", asi_error::kAuthentication, "Authentication needed"}}) {
        auto delegate = std::make_shared<AnsweringDelegate>();
        delegate->answers.push_back({"reader", "secret"});
        auto r = request(c.path);
        r->setDelegate(delegate);
        r->setDomain("CORP");
        r->startSynchronous();
        EXPECT_EQ(r->error().code, c.code) << c.path;
        EXPECT_EQ(r->error().localizedDescription(), c.description) << c.path;
        EXPECT_EQ(delegate->asked, 0) << c.path;
    }
}

TEST_F(ASIAuthBasic, CredentialsForOneServerAreNotOfferedToAnotherAfterARedirect) {
    LoopbackHTTPServer other;
    other.route("/private", basicProtected("reader", "secret"));
    server.route("/moved", HTTPServerResponse::redirect(302, other.url("/private")));

    auto r = request("/moved");
    r->setUsername("reader");
    r->setPassword("secret");
    r->startSynchronous();
    EXPECT_EQ(r->error().code, asi_error::kAuthentication);
    ASSERT_EQ(other.requestCount(), 1u);
    EXPECT_FALSE(other.requests()[0].header("Authorization").has_value());

    // Supplied for the new server in answer to its challenge, they go there.
    auto delegate = std::make_shared<AnsweringDelegate>();
    delegate->answers.push_back({"reader", "secret"});
    auto asked = request("/moved");
    asked->setDelegate(delegate);
    asked->setUsername("reader");
    asked->setPassword("secret");
    asked->startSynchronous();
    EXPECT_EQ(asked->responseString(), "welcome");
    EXPECT_EQ(delegate->asked, 1);
}

TEST_F(ASIAuthBasic, ACancelledWaitingRequestReportsTheCancelOnce) {
    auto delegate = std::make_shared<AnsweringDelegate>();  // asked, never answers
    auto r = request();
    r->setDelegate(delegate);
    r->startAsynchronous();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return delegate->asked == 1; }, 30));
    r->cancel();
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_EQ(delegate->error.code, asi_error::kCancelled);
    r->retryUsingSuppliedCredentials();  // too late: ignored
    asitest::settle();
    EXPECT_EQ(delegate->count("failed"), 1u);
    EXPECT_FALSE(delegate->finished());
    EXPECT_EQ(server.requestCount(), 1u);
}

// The answer may come from any thread; the request goes on on its own.
TEST_F(ASIAuthBasic, AnAnswerFromAnotherThreadResumesOnTheNetworkThread) {
    auto delegate = std::make_shared<AnsweringDelegate>();
    delegate->answers.push_back({"reader", "secret"});
    // A thread that answers and ends at once: work left on its loop would never run.
    delegate->reply = [](std::function<void()> f) { std::thread(f).join(); };
    auto r = request();
    r->setDelegate(delegate);
    r->startAsynchronous();
    ASSERT_TRUE(asitest::waitUntilDone(*delegate));
    EXPECT_TRUE(delegate->finished()) << delegate->error.description();
    EXPECT_EQ(r->responseString(), "welcome");
    EXPECT_EQ(ASIRequestTestAccess::runLoop(*r), &ASIHTTPRequest::threadForRequest(r)->runLoop());
}

TEST_F(ASIAuthBasic, ASynchronousRequestWaitsForTheAnswerOnItsOwnThread) {
    auto delegate = std::make_shared<AnsweringDelegate>();
    delegate->answers.push_back({"reader", "secret"});
    auto r = request();
    r->setDelegate(delegate);
    std::atomic<bool> returned{false};
    auto worker = platform::Thread::startRunLoop("sync");
    worker->runLoop().post([&] {
        r->startSynchronous();
        returned = true;
    });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return returned.load(); }, 30));
    EXPECT_FALSE(r->error().isSet()) << r->error().description();
    EXPECT_EQ(r->responseString(), "welcome");
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_FALSE(delegate->askedOffMainThread);
    EXPECT_EQ(ASIRequestTestAccess::runLoop(*r), &worker->runLoop());
}

}  // namespace
