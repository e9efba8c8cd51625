// URL connections and servers that ask for credentials: the challenge put to the
// delegate, its three answers, the default handling, and the form type of a bare body.
#include <gtest/gtest.h>

#include <functional>

#include "platform/net/stream_errors.h"
#include "platform/net/url_connection.h"
#include "tests/platform/net/stream_runner.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/temp_home.h"

using platform::URLAuthenticationChallenge;
using platform::URLConnection;
using platform::URLCredential;
using platform::URLCredentialPersistence;
using platform::URLRequest;
using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// Records, in order, every delegate callback a connection makes. When answer is null, challenges
// get default handling; held can keep a copy of a challenge so it can be answered later.
struct ChallengeRecorder : platform::URLConnectionDelegate {
    std::function<void(const URLAuthenticationChallenge&)> answer;  // null: default handling
    std::vector<std::string> calls;
    std::vector<int> failureCounts;
    std::vector<std::optional<URLCredential>> proposals;
    std::optional<URLAuthenticationChallenge> held;
    int status = 0;
    std::string body;
    platform::Error error;
    bool done = false;

    // Logs the realm, method, failure count and proposed credential, then answers straight away
    // unless answer only stores the challenge.
    void connectionDidReceiveAuthenticationChallenge(URLConnection&, const URLAuthenticationChallenge& c) override {
        calls.push_back("challenge " + c.protectionSpace().realm() + " " + c.protectionSpace().authenticationMethod());
        failureCounts.push_back(c.previousFailureCount());
        proposals.push_back(c.proposedCredential());
        if (answer)
            answer(c);
        else
            c.performDefaultHandling();
    }
    void connectionDidReceiveResponse(URLConnection&, const platform::URLResponse& r) override {
        calls.push_back("response");
        status = r.statusCode();
    }
    void connectionDidReceiveData(URLConnection&, const platform::Data& d) override { body.append(d.begin(), d.end()); }
    void connectionDidFinishLoading(URLConnection&) override {
        calls.push_back("finish");
        done = true;
    }
    // Both failure and finish set done, the flag that loadWithChallenges waits for.
    void connectionDidFailWithError(URLConnection&, const platform::Error& e) override {
        calls.push_back("fail");
        error = e;
        done = true;
    }
};

// "/private" wants reader:secret by Basic in realm "Feeds".
void routePrivate(LoopbackHTTPServer& server) {
    // Without the right Basic credentials the route sends a challenge whose body is "denied"; a
    // client that continues without credentials receives that 401 response and body.
    server.route("/private", [](const HTTPServerRequest& request) {
        if (LoopbackHTTPServer::hasBasicCredentials(request, "reader", "secret"))
            return HTTPServerResponse::text(200, "welcome");
        auto r = HTTPServerResponse::basicChallenge("Feeds");
        r.body = "denied";
        return r;
    });
}

// Starts the connection and runs the loop for up to 20 seconds until done. A timeout is only an
// expectation failure, so the caller still gets a partial recorder.
std::shared_ptr<ChallengeRecorder> loadWithChallenges(const std::string& address,
                                        std::function<void(const URLAuthenticationChallenge&)> answer) {
    auto recorder = std::make_shared<ChallengeRecorder>();
    recorder->answer = std::move(answer);
    URLConnection::connectionWithRequest(URLRequest(nettest::url(address)), recorder);
    EXPECT_TRUE(platform::RunLoop::current().runUntil([&] { return recorder->done; }, 20));
    return recorder;
}

// Each test gets a new TempHome and a new server with /private already routed.
class URLConnectionChallenge : public ::testing::Test {
protected:
    platform::testing::TempHome home;
    LoopbackHTTPServer server;
    void SetUp() override { routePrivate(server); }
};

TEST_F(URLConnectionChallenge, UsingACredentialSendsTheRequestAgainWithIt) {
    auto r = loadWithChallenges(server.url("/private"), [](const URLAuthenticationChallenge& c) {
        c.useCredential({"reader", "secret", URLCredentialPersistence::ForSession});
    });
    // A single challenge is followed by the response; the server counts two requests, and only the
    // first lacks Authorization.
    EXPECT_EQ(r->calls, (std::vector<std::string>{"challenge Feeds NSURLAuthenticationMethodHTTPBasic", "response",
                                                  "finish"}));
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "welcome");
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_FALSE(server.requests()[0].header("Authorization"));

    // The session credential is now the storage's proposal, which the default handling uses.
    auto next = loadWithChallenges(server.url("/private"), nullptr);
    EXPECT_EQ(next->status, 200);
    ASSERT_EQ(next->proposals.size(), 1u);
    EXPECT_EQ(next->proposals[0]->user, "reader");
}

TEST_F(URLConnectionChallenge, AWrongCredentialIsChallengedAgainWithTheFailureCounted) {
    // The wrong password is stored with persistence None, yet the second challenge has failure
    // count 1 and proposes the rejected credential; continuing without a credential then delivers
    // the 401.
    auto r = loadWithChallenges(server.url("/private"), [](const URLAuthenticationChallenge& c) {
        if (c.previousFailureCount() == 0)
            c.useCredential({"reader", "wrong", URLCredentialPersistence::None});
        else
            c.continueWithoutCredential();
    });
    EXPECT_EQ(r->failureCounts, (std::vector<int>{0, 1}));
    ASSERT_TRUE(r->proposals[1]);
    EXPECT_EQ(r->proposals[1]->password, "wrong");
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(r->body, "denied");
    EXPECT_EQ(r->calls.back(), "finish");
}

TEST_F(URLConnectionChallenge, ContinuingWithoutOrCancellingAndAnsweringLater) {
    auto without = loadWithChallenges(server.url("/private"), [](const URLAuthenticationChallenge& c) { c.continueWithoutCredential(); });
    EXPECT_EQ(without->status, 401);
    EXPECT_EQ(without->body, "denied");

    auto cancelled = loadWithChallenges(server.url("/private"), [](const URLAuthenticationChallenge& c) { c.cancel(); });
    EXPECT_EQ(cancelled->calls.back(), "fail");
    // Cancelling ends in failure, with the user-cancelled authentication code.
    EXPECT_EQ(cancelled->error.code, platform::url_error::kUserCancelledAuthentication);

    // An answer given after the callback returned (a login sheet, say).
    auto recorder = std::make_shared<ChallengeRecorder>();
    // Stores the challenge without answering it, so the connection must wait for the later answer.
    recorder->answer = [&](const URLAuthenticationChallenge& c) { recorder->held = c; };
    URLConnection::connectionWithRequest(URLRequest(nettest::url(server.url("/private"))), recorder);
    auto& loop = platform::RunLoop::current();
    ASSERT_TRUE(loop.runUntil([&] { return recorder->held.has_value(); }, 20));
    // Runs the loop for 0.05 seconds to show that nothing happens while the challenge is
    // unanswered: calls still holds only the challenge.
    loop.runUntil([] { return false; }, 0.05);
    EXPECT_EQ(recorder->calls.size(), 1u);
    // Answering through the stored copy, after the callback has returned, resumes the load.
    recorder->held->useCredential({"reader", "secret", URLCredentialPersistence::None});
    ASSERT_TRUE(loop.runUntil([&] { return recorder->done; }, 20));
    EXPECT_EQ(recorder->body, "welcome");
}

// With no credential stored earlier in this test, default handling delivers the 401 response and
// its body.
TEST_F(URLConnectionChallenge, WithoutAStoredCredentialTheDefaultDeliversTheChallengeResponse) {
    auto r = loadWithChallenges(server.url("/private"), nullptr);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(r->body, "denied");
}

TEST(URLConnectionBody, ABodyWithoutAContentTypeIsSentAsAForm) {
    platform::testing::TempHome home;
    LoopbackHTTPServer server;
    server.route("/echo", [](const HTTPServerRequest& r) { return HTTPServerResponse::echo(r); });
    // Run once with no Content-Type and once with text/xml. The echoed request must show the form
    // type in the first case and the explicit type in the second.
    for (std::optional<std::string> type : {std::optional<std::string>(), std::optional<std::string>("text/xml")}) {
        URLRequest request(nettest::url(server.url("/echo")));
        request.setHTTPMethod("POST");
        request.setHTTPBody(platform::dataFromString("a=1&b=2"));
        request.setValueForHTTPHeaderField(type, "Content-Type");
        platform::Error error;
        std::optional<platform::URLResponse> response;
        auto data = URLConnection::sendSynchronousRequest(request, &response, &error);
        ASSERT_TRUE(data);
        std::string echoed = platform::stringFromData(*data);
        EXPECT_NE(echoed.find("Content-Type: " + type.value_or("application/x-www-form-urlencoded")), std::string::npos)
            << echoed;
    }
    URLRequest get(nettest::url(server.url("/echo")));
    auto data = URLConnection::sendSynchronousRequest(get, nullptr, nullptr);
    // A GET without a body gets no Content-Type at all, so the form type is added only when there
    // is a body.
    EXPECT_EQ(platform::stringFromData(*data).find("Content-Type"), std::string::npos);
}

}  // namespace
