// The OAuth engine's own rules: user names from replies, the access-token reply (PIN added,
// cached, or not; from the loopback service, what is a login and what a failure),
// authorisation from a cached reply, the authorisation page request and which PIN texts
// are taken.
#include <gtest/gtest.h>

#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "src/share/twitter_oauth/sa_oauth_twitter_controller.h"
#include "src/share/twitter_oauth/sa_oauth_twitter_engine.h"
#include "tests/support/net/twitter_service_peer.h"
#include "tests/support/temp_home.h"

namespace {

// Delegate that records every store, answers `kept` to any cache lookup, counts connection
// failures and logs each request's outcome.
struct Cache : SA_OAuthTwitterEngineDelegate {
    std::vector<std::pair<std::string, std::string>> stored;
    std::optional<std::string> kept;
    int failures = 0;
    std::vector<std::string> requests;  // "succeeded" or "failed", in order
    void storeCachedTwitterOAuthDataForUsername(const std::string& data, const std::string& username) override {
        stored.emplace_back(data, username);
    }
    // The username is ignored, so setting `kept` decides what any engine built on this delegate
    // finds cached.
    std::optional<std::string> cachedTwitterOAuthDataForUsername(const std::string&) override { return kept; }
    void twitterOAuthConnectionFailedWithData(const platform::Error&) override { ++failures; }
    void requestSucceeded(const std::string&) override { requests.push_back("succeeded"); }
    void requestFailedWithError(const std::string&, const platform::Error&) override { requests.push_back("failed"); }
};

class OAuthEngineTest : public platform::testing::TempHomeTest {
protected:
    std::shared_ptr<Cache> cache = std::make_shared<Cache>();
    // Built before a test sets `cache->kept`. ClearingTheAccessTokenEmptiesTheCache still expects
    // it to be authorised by a reply kept after construction.
    std::shared_ptr<SA_OAuthTwitterEngine> engine = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(cache);

    // Only `didSucceed` is set, so the setters below can be fed replies directly, with no network
    // exchange.
    static OAServiceTicket ticket(bool succeeded) {
        OAServiceTicket t;
        t.didSucceed = succeeded;
        return t;
    }
};

// Cases: no body gives no name; keys match case-sensitively; an empty value gives an empty name; a
// malformed piece is passed over and the later well-formed `screen_name` answers.
TEST_F(OAuthEngineTest, TheUserNameIsTheScreenNameOfTheReply) {
    struct Case {
        std::optional<std::string> body;
        std::optional<std::string> name;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"oauth_token=a&screen_name=sam&user_id=1", "sam"},
        {"screen_name=", ""},
        {"screen_name=a=b&screen_name=sam", "sam"},  // a piece with two "=" is no answer
        {"user_id=1", std::nullopt},
        {"SCREEN_NAME=x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SA_OAuthTwitterEngine::extractUsernameFromHTTPBody(c.body), c.name) << c.body.value_or("(none)");
}

// Cases: a pin is appended as `oauth_verifier` when the reply has none. A verifier already present
// (999) is kept, not replaced by the pin. An empty pin adds nothing. A reply without a screen name
// caches nothing and gives no username, yet still sets the token.
TEST_F(OAuthEngineTest, AnAccessTokenReplyGetsThePinAndIsCachedUnderItsScreenName) {
    const std::string reply = "oauth_token=k&oauth_token_secret=s&user_id=1&screen_name=sam";
    struct Case {
        std::string pin;
        std::string body;
        std::vector<std::pair<std::string, std::string>> cached;
        std::optional<std::string> username;
    } cases[] = {
        {"123", reply, {{reply + "&oauth_verifier=123", "sam"}}, "sam"},
        {"123", reply + "&oauth_verifier=999", {{reply + "&oauth_verifier=999", "sam"}}, "sam"},
        {"", reply, {{reply, "sam"}}, "sam"},
        {"123", "oauth_token=k&oauth_token_secret=s", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new delegate and engine for each case, so `stored` starts empty and no earlier case's
        // token or pin carries over.
        auto delegate = std::make_shared<Cache>();
        auto fresh = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(delegate);
        fresh->setPin(c.pin);
        fresh->setAccessTokenWithData(ticket(true), platform::dataFromString(c.body));
        EXPECT_EQ(delegate->stored, c.cached) << c.body;
        EXPECT_EQ(fresh->username(), c.username) << c.body;
        // Asserted in every case, including the one with nothing cached: a reply with token and
        // secret sets the access token whether or not it names a user.
        ASSERT_TRUE(fresh->accessToken()) << c.body;
        EXPECT_EQ(fresh->accessToken()->key(), "k");
        EXPECT_EQ(fresh->accessToken()->secret(), "s");
    }
}

// The access-token exchange with the loopback service, whose reply the test chooses.
TEST_F(OAuthEngineTest, OnlyAReplyWithTokenAndSecretIsALogin) {
    using testsupport::TwitterServicePeer;
    TwitterServicePeer peer;
    // One byte past `OAToken::kLongestValue`, so the token is just too long to be taken.
    const std::string longValue(OAToken::kLongestValue + 1, 'k');
    struct Case {
        const char* name;
        std::string reply;
        bool login;
    };
    // Only the last case is a login. Missing or empty parts, a bad percent escape, an overlong
    // token and a megabyte-long secret are all refused.
    const Case cases[] = {
        {"a screen name alone", "user_id=42&screen_name=reader", false},
        {"no secret", "oauth_token=k&screen_name=reader", false},
        {"no token", "oauth_token_secret=s&screen_name=reader", false},
        {"empty token", "oauth_token=&oauth_token_secret=s&screen_name=reader", false},
        {"a broken escape", "oauth_token=k%2&oauth_token_secret=s&screen_name=reader", false},
        {"a token longer than any", "oauth_token=" + longValue + "&oauth_token_secret=s&screen_name=reader", false},
        {"a megabyte", "oauth_token=k&oauth_token_secret=" + std::string(1 << 20, 's') + "&screen_name=reader", false},
        {"escaped once", "oauth_token=K%2B1%2F%3D%26&oauth_token_secret=S+2%25&screen_name=reader", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<Cache>();
        auto fresh = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(delegate);
        fresh->setConsumerKey(TwitterServicePeer::kConsumerKey);
        fresh->setConsumerSecret(TwitterServicePeer::kConsumerSecret);
        // A request token must exist before the access-token exchange. The ASSERT stops the case
        // rather than testing the exchange without one.
        fresh->requestRequestToken();
        ASSERT_TRUE(fresh->requestToken());
        fresh->setPin(TwitterServicePeer::kPin);
        // Set before `requestAccessToken`, since `isAuthorized` is checked straight after that
        // call returns.
        peer.setAccessTokenReply(c.reply);
        fresh->requestAccessToken();
        EXPECT_EQ(fresh->isAuthorized(), c.login);
        // Each refused reply is reported to the delegate exactly once as a connection failure, and
        // a login reports none.
        EXPECT_EQ(delegate->failures, c.login ? 0 : 1);
        if (!c.login) {
            EXPECT_TRUE(delegate->stored.empty());
            EXPECT_EQ(fresh->username(), std::nullopt);
            continue;
        }
        ASSERT_EQ(delegate->stored.size(), 1u);
        EXPECT_EQ(delegate->stored[0].second, "reader");
        EXPECT_EQ(fresh->accessToken()->key(), TwitterServicePeer::kEscapedAccessToken);
        EXPECT_EQ(fresh->accessToken()->secret(), TwitterServicePeer::kEscapedAccessSecret);
        // The service checks the signature made with the decoded token and secret.
        ASSERT_TRUE(fresh->sendUpdate("hello"));
        // The update's outcome arrives through the main run loop, so the loop is run until the
        // delegate logs an outcome, with 20 as runUntil's limit.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !delegate->requests.empty(); }, 20));
        EXPECT_EQ(delegate->requests, std::vector<std::string>{"succeeded"});

        // The cached reply authorises the next engine with the same decoded token.
        auto next = std::make_shared<Cache>();
        // The reply the first engine stored becomes the cached data the new engine reads.
        next->kept = delegate->stored[0].first;
        auto again = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(next);
        ASSERT_TRUE(again->isAuthorized());
        EXPECT_EQ(again->accessToken()->key(), TwitterServicePeer::kEscapedAccessToken);
    }
}

// Four replies that must be ignored: a failed ticket, empty data, token bytes that are not valid
// UTF-8, and a failed request-token ticket.
TEST_F(OAuthEngineTest, AFailedEmptyOrNonTextReplyChangesNothing) {
    const std::string reply = "oauth_token=k&oauth_token_secret=s&screen_name=sam";
    engine->setAccessTokenWithData(ticket(false), platform::dataFromString(reply));
    engine->setAccessTokenWithData(ticket(true), platform::Data{});
    engine->setAccessTokenWithData(ticket(true), platform::dataFromString("oauth_token=\xff\xfe&oauth_token_secret=s"));
    engine->setRequestTokenWithData(ticket(false), platform::dataFromString(reply));
    EXPECT_FALSE(engine->accessToken());
    EXPECT_FALSE(engine->requestToken());
    EXPECT_TRUE(cache->stored.empty());
}

// Cases: token and secret are enough, with or without a screen name. A token alone, an empty
// string or nothing cached leaves the engine unauthorised. The controller asks for credentials
// exactly when it is not authorised.
TEST_F(OAuthEngineTest, ACachedReplyAuthorisesWithOrWithoutAScreenName) {
    struct Case {
        std::optional<std::string> kept;
        bool authorised;
    } cases[] = {
        {"oauth_token=k&oauth_token_secret=s&screen_name=sam", true},
        {"oauth_token=k&oauth_token_secret=s", true},
        {"oauth_token=k", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto delegate = std::make_shared<Cache>();
        delegate->kept = c.kept;
        auto fresh = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(delegate);
        EXPECT_EQ(fresh->isAuthorized(), c.authorised) << c.kept.value_or("(none)");
        EXPECT_EQ(SA_OAuthTwitterController::credentialEntryRequiredWithTwitterEngine(fresh), !c.authorised);
    }
}

// Clearing stores an empty reply under the cached screen name "sam" and drops the token.
TEST_F(OAuthEngineTest, ClearingTheAccessTokenEmptiesTheCache) {
    cache->kept = "oauth_token=k&oauth_token_secret=s&screen_name=sam";
    ASSERT_TRUE(engine->isAuthorized());
    engine->clearAccessToken();
    EXPECT_EQ(cache->stored, (std::vector<std::pair<std::string, std::string>>{{"", "sam"}}));
    EXPECT_FALSE(engine->accessToken());
}

// The key "r%2Bt/1" is decoded to "r+t/1" and escaped again for the page's query, giving
// "r%2Bt%2F1". The secure flag is on by default, so the URLs use https until it is turned off.
TEST_F(OAuthEngineTest, TheAuthorisationPageFollowsTheSecureFlagAndCarriesTheRequestToken) {
    engine->setAPIDomain("api.example.test");
    engine->setRequestTokenWithData(ticket(true), platform::dataFromString("oauth_token=r%2Bt/1&oauth_token_secret=x"));
    auto page = engine->authorizeURLRequest();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url().absoluteString(), "https://api.example.test/oauth/authorize?oauth_token=r%2Bt%2F1");
    EXPECT_EQ(engine->requestTokenURL()->absoluteString(), "https://api.example.test/oauth/request_token");
    engine->setUsesSecureConnection(false);
    EXPECT_EQ(engine->accessTokenURL()->absoluteString(), "http://api.example.test/oauth/access_token");

    // A token with a secret but no key gives no page.
    engine->setRequestTokenWithData(ticket(true), platform::dataFromString("oauth_token_secret=x"));
    EXPECT_FALSE(engine->authorizeURLRequest());
}

TEST_F(OAuthEngineTest, TheSecureFlagStartsFromItsSetting) {
    // The engine reads the setting when built: "NO" makes `plain` use http, and removing the
    // setting gives a later engine https again.
    platform::Settings::setHostValue(kTwitterSecureConnectionSetting.name, "NO");
    auto plain = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(cache);
    plain->setAPIDomain("127.0.0.1:28470");
    EXPECT_FALSE(plain->usesSecureConnection());
    EXPECT_EQ(plain->requestTokenURL()->absoluteString(), "http://127.0.0.1:28470/oauth/request_token");
    // Removed so no later engine in this process starts with the setting turned off.
    platform::Settings::removeHostValue(kTwitterSecureConnectionSetting.name);
    EXPECT_TRUE(SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(cache)->usesSecureConnection()) << "https by default";
}

TEST_F(OAuthEngineTest, TokenRequestsNeedTheConsumerKeyAndSecret) {
    // No consumer secret is set, so asking for a request token fails the assertion instead of
    // sending.
    engine->setConsumerKey("key");
    EXPECT_THROW(engine->requestRequestToken(), platform::AssertionFailure);
}

// Cases: letters, digits and `-_.~!` are accepted. An empty pin, a space, a quote, `&`, `=`, bytes
// above 0x7F, a newline and 0x7F are refused.
TEST_F(OAuthEngineTest, OnlyPrintableASCIIWithoutQuotesAmpersandsOrEqualsIsAPin) {
    struct Case {
        const char* pin;
        bool accepted;
    } cases[] = {
        {"8051973", true}, {"a-B_c.9~!", true}, {"", false},       {"12 34", false}, {"12\"34", false},
        {"12&x=1", false}, {"a=b", false},      {"\xc3\xa9", false}, {"12\n", false}, {"\x7f", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SA_OAuthTwitterController::isAcceptablePin(c.pin), c.accepted) << c.pin;
}

}  // namespace
