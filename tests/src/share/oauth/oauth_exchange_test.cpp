// Tokens kept between launches, and both fetchers against a service provider that checks
// every signature from the wire.
#include <gmock/gmock.h>

#include "platform/device/keychain.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/stream_errors.h"
#include "src/share/oauth/oa_asynchronous_data_fetcher.h"
#include "src/share/oauth/oa_data_fetcher.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/net/oauth_checker.h"
#include "tests/support/temp_home.h"

namespace {

using platform::testing::TempHomeTest;
using testsupport::HTTPServerRequest;
using testsupport::HTTPServerResponse;
using testsupport::LoopbackHTTPServer;
using testsupport::OAuthChecker;

// Runs in a scratch home, so the user defaults and keychain start empty and relaunch can reload
// them.
class OAuthTokenStoreTest : public TempHomeTest {};

// The defaults key name is built from both arguments: ("twitter", "app") gives
// "OAUTH_app_twitter_KEY". The key is stored there and the secret is kept out of the defaults.
// Both come back after a relaunch. A different prefix finds nothing.
TEST_F(OAuthTokenStoreTest, KeyInTheUserDefaultsSecretInTheKeychain) {
    EXPECT_FALSE(OAToken::initWithUserDefaultsUsingServiceProviderNamePrefix("twitter", "app"));
    EXPECT_EQ(OAToken("key", "secret").storeInUserDefaultsWithServiceProviderNamePrefix("twitter", "app"), 0);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->stringForKey("OAUTH_app_twitter_KEY"), "key");
    EXPECT_FALSE(defaults->stringForKey("OAUTH_app_twitter_SECRET"));
    home.relaunch();
    auto token = OAToken::initWithUserDefaultsUsingServiceProviderNamePrefix("twitter", "app");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->key(), "key");
    EXPECT_EQ(token->secret(), "secret");
    EXPECT_FALSE(OAToken::initWithUserDefaultsUsingServiceProviderNamePrefix("twitter", "other"));

    // Storing again replaces the secret.
    OAToken("key2", "secret2").storeInUserDefaultsWithServiceProviderNamePrefix("twitter", "app");
    // The second store overwrites the keychain secret rather than adding another.
    EXPECT_EQ(OAToken::initWithUserDefaultsUsingServiceProviderNamePrefix("twitter", "app")->secret(), "secret2");
}

// A secret found in the defaults is moved on load. It is removed from the defaults and written to
// a keychain item whose service is that defaults key name.
TEST_F(OAuthTokenStoreTest, AnOldSecretInTheUserDefaultsMovesToTheKeychainOnce) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey("key", "OAUTH_p_svc_KEY");
    defaults->setObjectForKey("old-secret", "OAUTH_p_svc_SECRET");
    auto token = OAToken::initWithUserDefaultsUsingServiceProviderNamePrefix("svc", "p");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->secret(), "old-secret");
    EXPECT_FALSE(defaults->stringForKey("OAUTH_p_svc_SECRET"));
    platform::KeychainItem item;
    ASSERT_EQ(platform::Keychain::defaultKeychain()->copyMatching(
                  platform::Value::dictionary({{platform::kKeychainAttrService, "OAUTH_p_svc_SECRET"}}), &item),
              platform::kKeychainSuccess);
    EXPECT_EQ(platform::stringFromData(item.data), "old-secret");

    // Without its key the secret alone makes no token.
    defaults->removeObjectForKey("OAUTH_p_svc_KEY");
    // With the key removed, loading fails even though the keychain secret remains.
    EXPECT_FALSE(OAToken::initWithUserDefaultsUsingServiceProviderNamePrefix("svc", "p"));
}

// Records which callback ran and with what. The field the callback does not supply stays empty:
// data on failure, error on finish.
struct Outcome {
    std::string call;  // "finish" or "fail"
    OAServiceTicket ticket;
    std::string data;
    platform::Error error;
};

// A loopback server whose /resource route is wrapped by the checker. The checker verifies each
// request's signature against the one consumer and token registered in SetUp. Only a verified
// request reaches the handler, which answers with a token-form body.
class OAuthFetcherTest : public TempHomeTest {
protected:
    LoopbackHTTPServer server;
    OAuthChecker checker;

    void SetUp() override {
        checker.addConsumer("consumer", "consumer secret");
        checker.addToken("token", "token secret");
        server.route("/resource", checker.protect([](const HTTPServerRequest& r) {
            return HTTPServerResponse::text(200, "oauth_token=new&oauth_token_secret=s2");
        }));
    }

    // Builds a signed request with the fixed token and a chosen consumer secret. A POST carries
    // its parameter in the body and other methods carry page=2 in the query, so both places
    // signing reads from are tested.
    std::shared_ptr<OAMutableURLRequest> request(const std::string& address, const std::string& consumerSecret,
                                                 const std::string& method = "POST") {
        auto r = std::make_shared<OAMutableURLRequest>(*platform::URL::URLWithString(address),
                                                       std::make_shared<OAConsumer>("consumer", consumerSecret),
                                                       std::make_shared<OAToken>("token", "token secret"),
                                                       std::nullopt, nullptr);
        r->setHTTPMethod(method);
        if (method == "POST")
            r->setParameters({{"status", "hello world"}});
        else
            r->setParameters({{"page", "2"}});
        return r;
    }

    // The temporary server goes out of scope on return. The tests expect a connection to its
    // address to be refused.
    std::string closedAddress() {
        LoopbackHTTPServer gone;
        return gone.url("/resource");
    }
};

// The callback captures out by reference, so out must outlive the fetch.
OAFetchDidFinish recordFinish(std::optional<Outcome>& out) {
    return [&out](const OAServiceTicket& t, const platform::Data& d) { out = Outcome{"finish", t, platform::stringFromData(d), {}}; };
}
OAFetchDidFail recordFail(std::optional<Outcome>& out) {
    return [&out](const OAServiceTicket& t, const platform::Error& e) { out = Outcome{"fail", t, "", e}; };
}

// Each case runs the synchronous fetcher, which must have called back before fetchDataWithRequest
// returns. A wrong consumer secret still ends in the finish callback, with didSucceed false and
// status 401. A refused connection calls fail, with no response (status 0 below) and an error in
// the URL error domain.
TEST_F(OAuthFetcherTest, SynchronousFetcher) {
    struct Case {
        std::string what, method, secret;
        bool refused;
        const char* call;
        bool succeeded;
        int status;
    } cases[] = {
        {"signed POST", "POST", "consumer secret", false, "finish", true, 200},
        {"signed GET", "GET", "consumer secret", false, "finish", true, 200},
        {"wrong secret", "POST", "not the secret", false, "finish", false, 401},
        {"refused", "POST", "consumer secret", true, "fail", false, 0},
    };
    for (const Case& c : cases) {
        std::optional<Outcome> outcome;
        OADataFetcher fetcher;
        fetcher.fetchDataWithRequest(request(c.refused ? closedAddress() : server.url("/resource"), c.secret, c.method),
                                     recordFinish(outcome), recordFail(outcome));
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(outcome->call, c.call) << c.what;
        EXPECT_EQ(outcome->ticket.didSucceed, c.succeeded) << c.what;
        EXPECT_EQ(outcome->ticket.response ? outcome->ticket.response->statusCode() : 0, c.status) << c.what;
        if (c.succeeded) {
            // The reply body "oauth_token=new&oauth_token_secret=s2" parses to a token keyed
            // "new".
            EXPECT_EQ(OAToken::initWithHTTPResponseBody(outcome->data).key(), "new");
        }
        if (c.refused) {
            EXPECT_EQ(outcome->error.domain, platform::kURLErrorDomain);
        }
    }
}

// Same cases for the asynchronous fetcher, driven by the current run loop until a callback arrives
// or the limit of 20 runs out.
TEST_F(OAuthFetcherTest, AsynchronousFetcher) {
    struct Case {
        std::string what, secret;
        bool refused;
        const char* call;
        bool succeeded;
    } cases[] = {
        {"signed", "consumer secret", false, "finish", true},
        {"wrong secret", "x", false, "finish", false},
        {"refused", "consumer secret", true, "fail", false},
    };
    for (const Case& c : cases) {
        std::optional<Outcome> outcome;
        auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
            request(c.refused ? closedAddress() : server.url("/resource"), c.secret), recordFinish(outcome),
            recordFail(outcome));
        fetcher->start();
        // Dropping the only visible reference right after start checks that the running fetch
        // holds itself alive until it reports.
        fetcher.reset();  // the fetch keeps it alive
        ASSERT_TRUE(platform::RunLoop::current().runUntil([&] { return outcome.has_value(); }, 20)) << c.what;
        EXPECT_EQ(outcome->call, c.call) << c.what;
        EXPECT_EQ(outcome->ticket.didSucceed, c.succeeded) << c.what;
    }

    // Cancelled: nothing is reported.
    std::optional<Outcome> outcome;
    auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        request(server.url("/resource"), "consumer secret"), recordFinish(outcome), recordFail(outcome));
    fetcher->start();
    // Cancelling straight after start, then spinning the run loop briefly, must bring neither
    // callback.
    fetcher->cancel();
    platform::RunLoop::current().runUntil([] { return false; }, 0.1);
    EXPECT_FALSE(outcome);

    // No connection can be made at all.
    auto ftp = std::make_shared<OAMutableURLRequest>(*platform::URL::URLWithString("ftp://127.0.0.1/x"),
                                                     std::make_shared<OAConsumer>("c", "s"), nullptr, std::nullopt,
                                                     nullptr);
    OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(ftp, recordFinish(outcome), recordFail(outcome))->start();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->call, "fail");
    EXPECT_FALSE(outcome->ticket.response);
    EXPECT_FALSE(outcome->error.isSet());
}

}  // namespace
