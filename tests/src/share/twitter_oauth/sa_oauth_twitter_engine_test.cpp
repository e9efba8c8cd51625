// The OAuth engine's own rules: user names from replies, the access-token reply (PIN added,
// cached, or not), authorisation from a cached reply, the authorisation page request and
// which PIN texts are taken.
#include <gtest/gtest.h>

#include "platform/foundation/exception.h"
#include "platform/foundation/settings.h"
#include "src/share/twitter_oauth/sa_oauth_twitter_controller.h"
#include "src/share/twitter_oauth/sa_oauth_twitter_engine.h"
#include "tests/support/temp_home.h"

namespace {

struct Cache : SA_OAuthTwitterEngineDelegate {
    std::vector<std::pair<std::string, std::string>> stored;
    std::optional<std::string> kept;
    void storeCachedTwitterOAuthDataForUsername(const std::string& data, const std::string& username) override {
        stored.emplace_back(data, username);
    }
    std::optional<std::string> cachedTwitterOAuthDataForUsername(const std::string&) override { return kept; }
};

class OAuthEngineTest : public platform::testing::TempHomeTest {
protected:
    std::shared_ptr<Cache> cache = std::make_shared<Cache>();
    std::shared_ptr<SA_OAuthTwitterEngine> engine = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(cache);

    static OAServiceTicket ticket(bool succeeded) {
        OAServiceTicket t;
        t.didSucceed = succeeded;
        return t;
    }
};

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
        auto delegate = std::make_shared<Cache>();
        auto fresh = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(delegate);
        fresh->setPin(c.pin);
        fresh->setAccessTokenWithData(ticket(true), platform::dataFromString(c.body));
        EXPECT_EQ(delegate->stored, c.cached) << c.body;
        EXPECT_EQ(fresh->username(), c.username) << c.body;
        ASSERT_TRUE(fresh->accessToken()) << c.body;
        EXPECT_EQ(fresh->accessToken()->key(), "k");
        EXPECT_EQ(fresh->accessToken()->secret(), "s");
    }
}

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

TEST_F(OAuthEngineTest, ClearingTheAccessTokenEmptiesTheCache) {
    cache->kept = "oauth_token=k&oauth_token_secret=s&screen_name=sam";
    ASSERT_TRUE(engine->isAuthorized());
    engine->clearAccessToken();
    EXPECT_EQ(cache->stored, (std::vector<std::pair<std::string, std::string>>{{"", "sam"}}));
    EXPECT_FALSE(engine->accessToken());
}

TEST_F(OAuthEngineTest, TheAuthorisationPageFollowsTheSecureFlagAndCarriesTheRequestToken) {
    engine->setAPIDomain("api.example.test");
    engine->setRequestTokenWithData(ticket(true), platform::dataFromString("oauth_token=r+t/1&oauth_token_secret=x"));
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
    platform::Settings::setHostValue(kTwitterSecureConnectionSetting.name, "NO");
    auto plain = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(cache);
    plain->setAPIDomain("127.0.0.1:28470");
    EXPECT_FALSE(plain->usesSecureConnection());
    EXPECT_EQ(plain->requestTokenURL()->absoluteString(), "http://127.0.0.1:28470/oauth/request_token");
    platform::Settings::removeHostValue(kTwitterSecureConnectionSetting.name);
    EXPECT_TRUE(SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(cache)->usesSecureConnection()) << "https by default";
}

TEST_F(OAuthEngineTest, TokenRequestsNeedTheConsumerKeyAndSecret) {
    engine->setConsumerKey("key");
    EXPECT_THROW(engine->requestRequestToken(), platform::AssertionFailure);
}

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
