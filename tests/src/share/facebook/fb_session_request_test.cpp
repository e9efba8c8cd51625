// The Facebook Connect session and its REST calls: signatures, the multipart body, calls
// against a loopback HTTPS service that recomputes every signature from the body, the
// throttle on the manual clock, and the session kept between launches (secrets in the
// keychain), resumed, and logged out.
#include <gtest/gtest.h>

#include "platform/device/keychain.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/user_defaults.h"
#include "src/share/facebook/fb_request.h"
#include "src/share/facebook/fb_session.h"
#include "tests/support/net/facebook_service_peer.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Value;

// What the session and the requests told their delegate, in order.
struct SessionAndRequestCalls : FBSessionDelegate, FBRequestDelegate {
    // Every delegate call appended as text, in the order it happened.
    std::vector<std::string> calls;
    void sessionDidLogin(FBSession&, std::uint64_t uid) override { calls.push_back("login " + std::to_string(uid)); }
    void sessionDidNotLogin(FBSession&) override { calls.push_back("not logged in"); }
    void sessionWillLogout(FBSession&, std::uint64_t uid) override { calls.push_back("will logout " + std::to_string(uid)); }
    void sessionDidLogout(FBSession&) override { calls.push_back("logout"); }
    void requestDidLoad(FBRequest&, const Value& result) override { calls.push_back("load " + result.description()); }
    void requestDidFailWithError(FBRequest&, const platform::Error& error) override {
        // Both the error's domain and its code are kept.
        calls.push_back("fail " + error.domain + " " + std::to_string(error.code));
    }
};

class FBSessionTest : public platform::testing::TempHomeTest {
protected:
    std::shared_ptr<SessionAndRequestCalls> heard = std::make_shared<SessionAndRequestCalls>();
    std::shared_ptr<FBSession> session = FBSession::sessionForApplicationSecretDelegate("app-key", "app-secret", heard);

    // Calls made without a service of their own go to a closed loopback port.
    void SetUp() override { platform::Settings::setHostValue("facebook_api_host", "127.0.0.1:9"); }

    // callParams starts the call at once, so any failure is heard before this returns.
    std::shared_ptr<FBRequest> signedRequest(const std::string& method, Value params) {
        auto request = FBRequest::requestWithSessionDelegate(session, heard);
        request->callParams(method, params);
        return request;
    }
};

TEST_F(FBSessionTest, TheSignatureSortsTheStringPairsAndAddsTheSecretOfTheMethod) {
    // With a session key and secret, non-getSession methods are signed with the session secret and
    // include ss=1.
    session->beginSessionKeySessionSecretExpires(7, "session-key", "session-secret", std::nullopt);
    auto sigOf = [](const std::string& text) { return platform::hexString(platform::md5(text)); };
    // Sets the clock to 1000, which then shows up as call_id=1000 in the signed text.
    platform::testing::ManualClock clock(1000);
    struct Case {
        std::string method;
        Value params;
        // In the first case the pairs sort without regard to case, so Zeta comes after v, and the
        // numeric count is left out. getSession gets neither call_id nor session_key and is signed
        // with the application secret.
        std::string signedText;
    } cases[] = {
        {"facebook.auth.getSession", Value::dictionary({{"auth_token", "T"}, {"Zeta", "z"}, {"count", 3}}),
         "api_key=app-keyauth_token=Tformat=XMLmethod=facebook.auth.getSessionv=1.0Zeta=zapp-secret"},
        {"facebook.fql.query", Value::dictionary({{"query", "SELECT 1"}, {"name", "user_query"}}),
         "api_key=app-keycall_id=1000format=XMLmethod=facebook.fql.queryname=user_queryquery=SELECT 1"
         "session_key=session-keyss=1v=1.0session-secret"},
    };
    for (const auto& c : cases) {
        // The arithmetic needs no service: the call is cancelled at once.
        auto shared = std::make_shared<FBRequest>(session);
        // The request is built directly rather than through signedRequest, so it needs no
        // delegate.
        shared->callParams(c.method, c.params);
        EXPECT_EQ(shared->params()["sig"].stringValue(), sigOf(c.signedText)) << c.method;
        shared->cancel();
    }
    // Without a session secret the application secret signs.
    auto plain = FBSession::create("app-key", "app-secret", std::nullopt);
    // A nullopt secret leaves the ss pair out and signs with app-secret.
    plain->beginSessionKeySessionSecretExpires(7, "session-key", std::nullopt, std::nullopt);
    auto request = std::make_shared<FBRequest>(plain);
    request->callParams("facebook.users.getInfo", Value::dictionary());
    EXPECT_EQ(request->params()["sig"].stringValue(),
              sigOf("api_key=app-keycall_id=1000format=XMLmethod=facebook.users.getInfosession_key=session-keyv=1.0app-secret"));
    EXPECT_FALSE(request->params().contains("ss"));
    request->cancel();
}

// Each part ends with "\r\n--" plus the boundary and "\r\n"; the last part is followed by the same
// plain delimiter, with no closing "--".
TEST_F(FBSessionTest, TheMultipartBodyHasNoClosingDelimiter) {
    auto shared = std::make_shared<FBRequest>(session);
    shared->callParamsDataParam("facebook.auth.getSession", Value::dictionary({{"auth_token", "T"}}),
                                platform::dataFromString("BYTES"));
    const std::string b = kFBMultipartBoundary;
    std::string expected = "--" + b + "\r\n";
    // After the caller's params come method, api_key, v, format and sig, in that order.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"auth_token", "T"}, {"method", "facebook.auth.getSession"}, {"api_key", "app-key"}, {"v", "1.0"},
             {"format", "XML"}, {"sig", shared->params()["sig"].stringValue()}})
        expected += "Content-Disposition: form-data; name=\"" + key + "\"\r\n\r\n" + value + "\r\n--" + b + "\r\n";
    // The data part has no field name; it is named only by filename "data" and given the type
    // content/unknown.
    expected += "Content-Disposition: form-data; filename=\"data\"\r\nContent-Type: content/unknown\r\n\r\nBYTES\r\n--" + b +
                "\r\n";
    EXPECT_EQ(platform::stringFromData(shared->generatePostBody()), expected);
    shared->cancel();
}

TEST_F(FBSessionTest, ASignedCallWithoutAConnectedSessionFailsWithoutGoingOut) {
    // The session was never begun, so the request fails with code 1 in FBRequestErrorDomain, never
    // loads, and gets no session_key.
    auto request = signedRequest("facebook.fql.query", Value::dictionary({{"query", "SELECT 1"}}));
    EXPECT_EQ(heard->calls, std::vector<std::string>{"fail FBRequestErrorDomain 1"});
    EXPECT_FALSE(request->loading());
    EXPECT_FALSE(request->params().contains("session_key"));
}

TEST_F(FBSessionTest, AGetURLEscapesKeysAndValues) {
    auto request = std::make_shared<FBRequest>(session);
    // The existing query "x=1" is kept and the params are added after an "&"; "&" and "=" in a
    // value are escaped, the space in a key becomes %20, and the UTF-8 é becomes %C3%A9.
    request->postParams("http://127.0.0.1:9/proxy?x=1", Value::dictionary({{"auth_token", "a&b=c"}, {"k y", "\xC3\xA9"}}));
    EXPECT_EQ(request->generateGetURL(), "http://127.0.0.1:9/proxy?x=1&auth_token=a%26b%3Dc&k%20y=%C3%A9");
    request->cancel();
}

class FBRestTest : public FBSessionTest {
protected:
    std::unique_ptr<testsupport::FacebookServicePeer> peer;
    platform::RunLoop& main = platform::RunLoop::main();

    // Replaces the base SetUp without calling it, so the closed-port host setting is not made in
    // these tests.
    void SetUp() override { peer = std::make_unique<testsupport::FacebookServicePeer>(); }
    bool heardCalls(std::size_t n) { return main.runUntil([&] { return heard->calls.size() >= n; }, 20); }
};

TEST_F(FBRestTest, CallsGoOverHTTPSAndTheServiceAcceptsTheirSignature) {
    session->beginSessionKeySessionSecretExpires(7, "session-key", "session-secret", std::nullopt);
    signedRequest("facebook.fql.query", Value::dictionary({{"query", "SELECT first_name FROM user WHERE uid = 7"},
                                                           {"name", "user_query"}}));
    ASSERT_TRUE(heardCalls(1));
    // The service's answer reaches the delegate as an array holding one dictionary.
    EXPECT_EQ(heard->calls[0], "load " + Value::array({Value::dictionary({{"first_name", "Ada"}})}).description());
    auto requests = peer->requestsTo("/restserver.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].secure);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("User-Agent"), "FacebookConnect");
    EXPECT_EQ(requests[0].header("Content-Type"), std::string("multipart/form-data; boundary=") + kFBMultipartBoundary);
}

TEST_F(FBRestTest, AtMostThreeCallsStartInTwoSecondsAndTheRestWaitForTheWindowsEnd) {
    platform::testing::ManualClock clock;
    session->beginSessionKeySessionSecretExpires(7, "session-key", "session-secret", std::nullopt);
    // The calls start at 0, 0.1, 0.2 and 0.3 s: the first three fill the 2 s window opened at 0,
    // and the fourth is queued.
    for (int i = 0; i < 4; ++i) {
        signedRequest("facebook.users.getInfo", Value::dictionary());
        clock.advance(0.1);
    }
    ASSERT_TRUE(heardCalls(3));
    main.runUntil([] { return false; }, 0.2);
    // The wait lets any extra call show up; only three have reached the service.
    EXPECT_EQ(peer->restCalls().size(), 3u);
    EXPECT_EQ(session->queuedRequestCount(), 1u);
    // The loop left the clock at 0.4 s.
    clock.advance(1.55);  // 1.95 s after the window opened
    main.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(peer->restCalls().size(), 3u);
    // At 2.05 s the window has ended, so the queued call goes out.
    clock.advance(0.1);
    ASSERT_TRUE(heardCalls(4));
    EXPECT_EQ(session->queuedRequestCount(), 0u);

    // More than 2 s after that window opened, a call starts at once and opens a new one.
    clock.advance(2.5);
    // The clock is at about 4.55 s, well past the window opened at about 2 s, so all three calls
    // start without being queued.
    for (int i = 0; i < 3; ++i) {
        signedRequest("facebook.users.getInfo", Value::dictionary());
        clock.advance(0.1);
    }
    ASSERT_TRUE(heardCalls(7));
    EXPECT_EQ(session->queuedRequestCount(), 0u);
}

class FBSessionStoreTest : public FBSessionTest {};

TEST_F(FBSessionStoreTest, ASessionIsKeptWithItsSecretsInTheKeychainAndResumed) {
    // An expiry one hour ahead survives the relaunch and is read back to the same second.
    platform::Date expires{platform::Date::now().seconds + 3600};
    session->beginSessionKeySessionSecretExpires(1234567890123ull, "session-key", "session-secret", expires);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // Only the uid is kept in the user defaults; the key and the secret are the two keychain
    // items.
    EXPECT_EQ(defaults->objectForKey("FBUserId").longLongValue(), 1234567890123ll);
    EXPECT_FALSE(defaults->stringForKey("FBSessionKey"));
    EXPECT_FALSE(defaults->stringForKey("FBSessionSecret"));
    std::vector<platform::KeychainItem> items;
    platform::Keychain::defaultKeychain()->copyAllMatching(Value::dictionary({}), &items);
    EXPECT_EQ(items.size(), 2u);

    home.relaunch();
    auto next = std::make_shared<SessionAndRequestCalls>();
    auto resumed = FBSession::sessionForApplicationSecretDelegate("app-key", "app-secret", next);
    // Resuming tells the new delegate of a login with the kept uid.
    EXPECT_TRUE(resumed->resume());
    EXPECT_EQ(next->calls, std::vector<std::string>{"login 1234567890123"});
    EXPECT_EQ(resumed->sessionKey(), "session-key");
    EXPECT_EQ(resumed->sessionSecret(), "session-secret");
    ASSERT_TRUE(resumed->expirationDate());
    EXPECT_DOUBLE_EQ(resumed->expirationDate()->seconds, expires.seconds);
}

// Clear values left by an older version are read on resume, moved into the keychain and removed
// from the user defaults; after a relaunch, resuming still finds them.
TEST_F(FBSessionStoreTest, OldSecretsInTheUserDefaultsMoveToTheKeychain) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey(Value(42), "FBUserId");
    defaults->setObjectForKey("old-key", "FBSessionKey");
    defaults->setObjectForKey("old-secret", "FBSessionSecret");
    ASSERT_TRUE(session->resume());
    EXPECT_EQ(session->sessionKey(), "old-key");
    EXPECT_EQ(session->sessionSecret(), "old-secret");
    EXPECT_FALSE(defaults->stringForKey("FBSessionKey"));
    EXPECT_FALSE(defaults->stringForKey("FBSessionSecret"));
    home.relaunch();
    auto again = FBSession::create("app-key", "app-secret", std::nullopt);
    ASSERT_TRUE(again->resume());
    EXPECT_EQ(again->sessionKey(), "old-key");
}

// An older version's session, expired, kept its key and secret in the clear: a new login
// leaves no copy of them in the preferences file and they never come back over the new ones.
TEST_F(FBSessionStoreTest, AnExpiredOldSessionsClearSecretsLeaveAndNeverReplaceANewLogin) {
    // An old session stored in the clear, with an expiry an hour in the past.
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey(Value(42), "FBUserId");
    defaults->setObjectForKey(Value(platform::Date{platform::Date::now().seconds - 3600}), "FBSessionExpires");
    defaults->setObjectForKey("OLD-KEY-1", "FBSessionKey");
    defaults->setObjectForKey("OLD-SECRET-1", "FBSessionSecret");
    defaults->synchronize();
    // The expired session does not resume.
    EXPECT_FALSE(session->resume());
    session->beginSessionKeySessionSecretExpires(43, "NEW-KEY-2", "NEW-SECRET-2", std::nullopt);
    // The raw preferences file is read, so no copy of the old secrets can hide behind the defaults
    // API.
    std::string preferences = platform::readFileString(defaults->path()).value_or("");
    ASSERT_NE(preferences.find("FBUserId"), std::string::npos);
    EXPECT_EQ(preferences.find("OLD-KEY-1"), std::string::npos);
    EXPECT_EQ(preferences.find("OLD-SECRET-1"), std::string::npos);

    // After the relaunch, resume yields the new login's uid, key and secret, not the old ones.
    home.relaunch();
    auto resumed = FBSession::create("app-key", "app-secret", std::nullopt);
    ASSERT_TRUE(resumed->resume());
    EXPECT_EQ(resumed->uid(), 43u);
    EXPECT_EQ(resumed->sessionKey(), "NEW-KEY-2");
    EXPECT_EQ(resumed->sessionSecret(), "NEW-SECRET-2");
}

// A clear copy that an older version left beside a kept session only leaves; it does not
// replace the keychain's secret.
TEST_F(FBSessionStoreTest, AClearCopyBesideAKeptSecretIsDroppedNotMovedOverIt) {
    // A kept session in the keychain, with clear copies written beside it afterwards.
    session->beginSessionKeySessionSecretExpires(7, "kept-key", "kept-secret", std::nullopt);
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey("stale-key", "FBSessionKey");
    defaults->setObjectForKey("stale-secret", "FBSessionSecret");
    defaults->synchronize();
    home.relaunch();
    auto resumed = FBSession::create("app-key", "app-secret", std::nullopt);
    ASSERT_TRUE(resumed->resume());
    EXPECT_EQ(resumed->sessionKey(), "kept-key");
    EXPECT_EQ(resumed->sessionSecret(), "kept-secret");
    // The defaults are fetched again after the relaunch and resume, and the clear copies are gone.
    defaults = platform::UserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults->stringForKey("FBSessionKey"));
    EXPECT_FALSE(defaults->stringForKey("FBSessionSecret"));
}

TEST_F(FBSessionStoreTest, APastExpiryIsNoSessionAndTellsNoDelegate) {
    // An expiry one second in the past.
    session->beginSessionKeySessionSecretExpires(5, "k", "s", platform::Date{platform::Date::now().seconds - 1});
    auto fresh = std::make_shared<SessionAndRequestCalls>();
    auto later = FBSession::sessionForApplicationSecretDelegate("app-key", "app-secret", fresh);
    // A kept session past its expiry does not resume, and the delegate is not called.
    EXPECT_FALSE(later->resume());
    EXPECT_TRUE(fresh->calls.empty());
    EXPECT_FALSE(later->isConnected());
}

TEST_F(FBSessionStoreTest, LogoutWithoutASessionKeyOnlyForgetsWhatIsKept) {
    // Without a session key, logout tells no delegate and only removes the kept uid.
    platform::UserDefaults::standardUserDefaults()->setObjectForKey(Value(5), "FBUserId");
    session->logout();
    EXPECT_TRUE(heard->calls.empty());
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->objectForKey("FBUserId").isNull());

    session->beginSessionKeySessionSecretExpires(5, "k", "s", std::nullopt);
    session->logout();
    // With a session, the delegate hears "will logout" with the uid and then "logout", and nothing
    // is left for a later launch to resume.
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"will logout 5", "logout"}));
    EXPECT_FALSE(session->isConnected());
    home.relaunch();
    EXPECT_FALSE(FBSession::create("app-key", "app-secret", std::nullopt)->resume());
}

TEST_F(FBSessionStoreTest, CancellingALoginTellsTheDelegatesOnlyWhileNotConnected) {
    // The first cancel, made while not connected, tells the delegate "not logged in"; the second,
    // made after the session has begun, tells it nothing.
    session->cancelLogin();
    session->beginSessionKeySessionSecretExpires(5, "k", "s", std::nullopt);
    session->cancelLogin();
    EXPECT_EQ(heard->calls, std::vector<std::string>{"not logged in"});
}

}  // namespace
