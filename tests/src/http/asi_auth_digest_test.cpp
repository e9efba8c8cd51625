// Digest challenges: the request answers with a Digest response, the session remembers the
// object that made it, and a renewed nonce is answered again without asking anyone.
#include <mutex>

#include "tests/src/http/asi_auth_test_support.h"

using asitest::AnsweringDelegate;
using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

class ASIAuthDigest : public asitest::ASITest {
protected:
    ASIAuthDigest() {
        server.route("/digest", [this](const HTTPServerRequest& request) {
            std::lock_guard lock(mutex);
            if (LoopbackHTTPServer::hasDigestCredentials(request, "reader", "secret", "Feeds", nonce))
                return HTTPServerResponse::text(200, "welcome");
            // Right credentials for an old nonce: only the nonce has run out.
            bool stale = !oldNonce.empty() &&
                         LoopbackHTTPServer::hasDigestCredentials(request, "reader", "secret", "Feeds", oldNonce);
            return HTTPServerResponse::digestChallenge("Feeds", nonce, stale);
        });
    }
    void renewNonce(std::string next) {
        std::lock_guard lock(mutex);
        oldNonce = nonce;
        nonce = std::move(next);
    }
    std::shared_ptr<ASIHTTPRequest> request() { return ASIHTTPRequest::requestWithURL(asitest::url(server.url("/digest"))); }

    std::mutex mutex;
    std::string nonce = "n1";
    std::string oldNonce;
    LoopbackHTTPServer server;
};

TEST_F(ASIAuthDigest, TheRequestsCredentialsAnswerTheChallenge) {
    auto delegate = std::make_shared<AnsweringDelegate>();
    auto r = request();
    r->setDelegate(delegate);
    r->setUsername("reader");
    r->setPassword("secret");
    r->startSynchronous();
    ASSERT_FALSE(r->error().isSet()) << r->error().description();
    EXPECT_EQ(r->responseString(), "welcome");
    EXPECT_EQ(r->authenticationScheme(), "Digest");
    EXPECT_EQ(delegate->asked, 0);
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_TRUE(server.requests()[1].header("Authorization")->starts_with("Digest "));
}

TEST_F(ASIAuthDigest, ARenewedNonceIsAnsweredFromTheSessionWithoutAsking) {
    auto first = request();
    first->setUsername("reader");
    first->setPassword("secret");
    first->startSynchronous();
    ASSERT_EQ(first->responseString(), "welcome");

    renewNonce("n2");
    auto delegate = std::make_shared<AnsweringDelegate>();
    auto later = request();
    later->setDelegate(delegate);
    later->startSynchronous();
    ASSERT_FALSE(later->error().isSet()) << later->error().description();
    EXPECT_EQ(later->responseString(), "welcome");
    EXPECT_EQ(delegate->asked, 0);
    // Presented from the session first (old nonce, answered "stale"), then with the new one.
    ASSERT_EQ(server.requestCount(), 4u);
    EXPECT_TRUE(server.requests()[2].header("Authorization")->starts_with("Digest "));
    EXPECT_TRUE(LoopbackHTTPServer::hasDigestCredentials(server.requests()[3], "reader", "secret", "Feeds", "n2"));
}

}  // namespace
