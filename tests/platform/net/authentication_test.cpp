/*
 * Tests HTTP authentication: reading a 401 or 407 challenge into an authentication object,
 * choosing among several offered schemes, applying credentials to a new request, and how the
 * object's validity changes after a repeated or stale challenge. Live exchanges go through a
 * loopback HTTP server whose routes answer with a challenge or content, and each request is run to
 * completion through a read stream, so the tests see the real status and body. The last test
 * stores credentials by persistence and checks which of them survive dropping all singletons.
 */
#include "platform/net/http_authentication.h"

#include <gtest/gtest.h>

#include "platform/foundation/singletons.h"
#include "platform/net/http_read_stream.h"
#include "platform/net/stream_errors.h"
#include "platform/net/url_credential.h"
#include "tests/platform/net/stream_runner.h"
#include "tests/support/net/loopback_http_server.h"

using platform::HTTPAuthentication;
using platform::HTTPMessage;
using platform::HTTPReadStream;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;

namespace {

// A bare response carrying one challenge header, enough for createFromResponse with no network
// round trip.
HTTPMessage challenge(int status, const std::string& header, const std::string& value) {
    auto r = HTTPMessage::createResponse(status);
    r.addHeaderFieldValue(header, value);
    return r;
}

// Runs the request through a read stream until it finishes and returns the recorded status, header
// and body.
nettest::StreamRecord send(const HTTPMessage& request) {
    return nettest::run(HTTPReadStream::createForHTTPRequest(request));
}

TEST(HTTPAuthentication, ReadsTheChallengeItCanAnswer) {
    auto basic = HTTPAuthentication::createFromResponse(challenge(401, "WWW-Authenticate", "Basic realm=\"Feeds\""));
    ASSERT_TRUE(basic);
    EXPECT_TRUE(basic->isValid());
    EXPECT_EQ(basic->method(), "Basic");
    EXPECT_EQ(basic->realm(), "Feeds");
    EXPECT_FALSE(basic->requiresAccountDomain());
    EXPECT_TRUE(basic->requiresUserNameAndPassword());

    // Several challenges: the strongest spoken here wins.
    auto offered = challenge(401, "WWW-Authenticate", "Negotiate, Basic realm=\"b\"");
    // The Digest realm contains a comma inside quotes and qop is a comma-separated list, so
    // splitting challenges at every comma would break them; of Negotiate, Basic and Digest, Digest
    // is chosen.
    offered.addHeaderFieldValue("WWW-Authenticate", "Digest realm=\"d, with comma\", nonce=\"n1\", qop=\"auth,auth-int\"");
    auto digest = HTTPAuthentication::createFromResponse(offered);
    EXPECT_EQ(digest->method(), "Digest");
    EXPECT_EQ(digest->realm(), "d, with comma");

    // Status 407 with Proxy-Authenticate gives an object for the proxy.
    auto proxy = HTTPAuthentication::createFromResponse(challenge(407, "Proxy-Authenticate", "Basic realm=\"p\""));
    EXPECT_TRUE(proxy->isForProxy());

    platform::Error error;
    // An unknown scheme still yields an object, but it reports invalid with the unsupported-type
    // error.
    auto unknown = HTTPAuthentication::createFromResponse(challenge(401, "WWW-Authenticate", "Kerberos"));
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->isValid(&error));
    EXPECT_EQ(error.code, platform::http_stream_error::kAuthenticationTypeUnsupported);
    // NTLM is chosen over Basic here and also needs an account domain.
    auto ntlm = HTTPAuthentication::createFromResponse(challenge(401, "WWW-Authenticate", "NTLM, Basic realm=\"b\""));
    EXPECT_EQ(ntlm->method(), "NTLM");
    EXPECT_TRUE(ntlm->isValid());
    EXPECT_TRUE(ntlm->requiresAccountDomain());

    // A 401 with no challenge header yields no object.
    EXPECT_FALSE(HTTPAuthentication::createFromResponse(HTTPMessage::createResponse(401)));
}

TEST(HTTPAuthentication, BasicCredentialsGetThrough) {
    LoopbackHTTPServer server;
    // The page is served only for matching Basic credentials; the password holds a colon although
    // Basic joins user and password with one.
    server.route("/private", [](const auto& req) {
        return LoopbackHTTPServer::hasBasicCredentials(req, "reader", "p@ss:word")
                   ? HTTPServerResponse::text(200, "welcome")
                   : HTTPServerResponse::basicChallenge("Feeds");
    });
    auto first = send(nettest::get(server.url("/private")));
    ASSERT_EQ(first.status(), 401);
    auto auth = HTTPAuthentication::createFromResponse(*first.header);
    auto request = nettest::get(server.url("/private"));
    platform::Error error;
    // The empty fourth argument is the account domain, which Basic does not need.
    ASSERT_TRUE(auth->applyCredentials(request, "reader", "p@ss:word", "", &error)) << error.description();
    auto second = send(request);
    EXPECT_EQ(second.status(), 200);
    EXPECT_EQ(second.body, "welcome");
}

TEST(HTTPAuthentication, CredentialsChallengedAgainMakeTheObjectInvalid) {
    LoopbackHTTPServer server;
    server.route("/private", HTTPServerResponse::basicChallenge("Feeds"));
    auto auth = HTTPAuthentication::createFromResponse(*send(nettest::get(server.url("/private"))).header);
    auto request = nettest::get(server.url("/private"));
    // Applying succeeds even with a wrong password; the object turns invalid only after the
    // request is sent and challenged again.
    auth->applyCredentials(request, "reader", "wrong", "", nullptr);
    EXPECT_TRUE(auth->isValid());
    EXPECT_EQ(send(request).status(), 401);
    platform::Error error;
    EXPECT_FALSE(auth->isValid(&error));
    EXPECT_EQ(error.domain, platform::kHTTPStreamErrorDomain);
    EXPECT_EQ(error.code, platform::http_stream_error::kAuthenticationBadPassword);
}

TEST(HTTPAuthentication, DigestAnswersAndSurvivesAStaleNonce) {
    LoopbackHTTPServer server;
    std::string nonce = "nonce-1";
    int answered = 0;
    // Good credentials for the current nonce first get a challenge marked stale with a new nonce;
    // only a good answer to that new nonce gets the page, and anything else gets a plain
    // challenge.
    server.route("/digest", [&](const auto& req) {
        if (LoopbackHTTPServer::hasDigestCredentials(req, "reader", "secret", "Feeds", nonce)) {
            if (++answered == 1) {
                nonce = "nonce-2";  // the first nonce expires after one use
                return HTTPServerResponse::digestChallenge("Feeds", nonce, true);
            }
            return HTTPServerResponse::text(200, "digest ok");
        }
        return HTTPServerResponse::digestChallenge("Feeds", nonce);
    });
    auto auth = HTTPAuthentication::createFromResponse(*send(nettest::get(server.url("/digest?a=1"))).header);
    ASSERT_EQ(auth->method(), "Digest");
    auto request = nettest::get(server.url("/digest?a=1"));
    ASSERT_TRUE(auth->applyCredentials(request, "reader", "secret", "", nullptr));
    auto stale = send(request);
    EXPECT_EQ(stale.status(), 401);
    EXPECT_TRUE(auth->isValid());  // stale: only the nonce is renewed

    auto retry = nettest::get(server.url("/digest?a=1"));
    // The same object answers again, now with the nonce from the stale challenge, which the route
    // needs before it serves the page.
    ASSERT_TRUE(auth->applyCredentials(retry, "reader", "secret", "", nullptr));
    auto ok = send(retry);
    EXPECT_EQ(ok.status(), 200);
    EXPECT_EQ(ok.body, "digest ok");
}

TEST(HTTPAuthentication, CredentialsDictionaryAndProxyHeader) {
    auto proxy = HTTPAuthentication::createFromResponse(challenge(407, "Proxy-Authenticate", "Basic realm=\"p\""));
    auto request = nettest::get("http://127.0.0.1:1/x");
    // Credentials given as a dictionary keyed by the username and password constants instead of
    // separate arguments.
    auto credentials = platform::Value::dictionary({{platform::kHTTPAuthenticationUsername, "pu"},
                                                    {platform::kHTTPAuthenticationPassword, "pp"}});
    ASSERT_TRUE(proxy->applyCredentials(request, credentials, nullptr));
    // Basic encodes "pu:pp" in Base64 as "cHU6cHA="; a proxy challenge fills Proxy-Authorization
    // and leaves Authorization unset.
    EXPECT_EQ(request.headerFieldValue("Proxy-Authorization"), "Basic cHU6cHA=");
    EXPECT_FALSE(request.headerFieldValue("Authorization"));
    // The request records which proxy authentication was applied to it.
    EXPECT_EQ(request.appliedProxyAuthentication(), proxy);
}

TEST(URLCredentialStorage, KeepsCredentialsByPersistence) {
    using platform::URLCredentialPersistence;
    // The host is in mixed case and no method is given; basic names the same space in lower case
    // with the Basic method and still finds the credentials.
    platform::URLProtectionSpace space("Example.test", 443, platform::kProtectionSpaceHTTPS, "Feeds");
    platform::URLProtectionSpace basic("example.test", 443, platform::kProtectionSpaceHTTPS, "Feeds",
                                       platform::kAuthenticationMethodHTTPBasic);
    platform::URLProtectionSpace otherRealm("example.test", 443, platform::kProtectionSpaceHTTPS, "Other");
    {
        auto storage = platform::URLCredentialStorage::sharedCredentialStorage();
        // Three persistences: the count of two below shows the None credential was not kept, and
        // only the Permanent one survives the drop.
        storage->setCredential({"none", "x", URLCredentialPersistence::None}, space);
        storage->setCredential({"session", "s", URLCredentialPersistence::ForSession}, space);
        storage->setDefaultCredential({"kept", "k", URLCredentialPersistence::Permanent}, space);
        EXPECT_EQ(storage->credentialsForProtectionSpace(basic).size(), 2u);  // default method = Basic
        EXPECT_EQ(storage->defaultCredentialForProtectionSpace(space)->user, "kept");
        EXPECT_TRUE(storage->credentialsForProtectionSpace(otherRealm).empty());
    }
    platform::Singletons::dropAll();  // the next launch
    auto storage = platform::URLCredentialStorage::sharedCredentialStorage();
    auto kept = storage->credentialsForProtectionSpace(space);
    // Only the permanent credential is reloaded after the drop.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second.password, "k");
    // Removing it also keeps it from coming back after the next drop.
    storage->removeCredential(kept.begin()->second, space);
    platform::Singletons::dropAll();
    EXPECT_TRUE(platform::URLCredentialStorage::sharedCredentialStorage()->credentialsForProtectionSpace(space).empty());
}

}  // namespace
