// The PIN screen against the loopback service: the real authorisation pages, read through
// the web view's page and script engine; the PIN in either element, a Deny form, the
// Cancel button and an exchange the service refuses; the screen's own geometry.
#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/stream_errors.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/window.h"
#include "src/share/twitter_oauth/sa_oauth_twitter_controller.h"
#include "src/share/twitter_oauth/sa_oauth_twitter_engine.h"
#include "tests/support/net/twitter_service_peer.h"
#include "tests/support/temp_home.h"

namespace {

using testsupport::TwitterServicePeer;

// Acts as both the engine's delegate and the screen's. The screen's outcomes land in heard in the
// order they come, and the engine's stored OAuth data lands in cached.
struct Owner : SA_OAuthTwitterEngineDelegate, SA_OAuthTwitterControllerDelegate {
    std::vector<std::string> heard;
    std::string cached;
    // Keeps only the last data string stored; the username is ignored.
    void storeCachedTwitterOAuthDataForUsername(const std::string& data, const std::string&) override { cached = data; }
    void OAuthTwitterControllerAuthenticatedWithUsername(SA_OAuthTwitterController&, const std::string& name) override {
        heard.push_back("authenticated " + name);
    }
    void OAuthTwitterControllerFailed(SA_OAuthTwitterController&) override { heard.push_back("failed"); }
    void OAuthTwitterControllerCanceled(SA_OAuthTwitterController&) override { heard.push_back("canceled"); }
};

// The engine of a fresh reader against the loopback service, and a screen to present over.
class PinScreenFixture : public platform::testing::TempHomeTest {
protected:
    // A clock the tests advance by hand to pass the screen's delayed dismissal.
    platform::testing::ManualClock clock;
    // The loopback service. Its flags set how it answers, and it records the requests it receives.
    TwitterServicePeer peer;
    platform::RunLoop& main = platform::RunLoop::main();
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    // The engine reports to owner, so the OAuth data it stores reaches owner->cached.
    std::shared_ptr<SA_OAuthTwitterEngine> engine = SA_OAuthTwitterEngine::OAuthTwitterEngineWithDelegate(owner);
    std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    std::shared_ptr<SA_OAuthTwitterController> pinScreen;

    // Puts the root view in a key window before anything is presented over it, and gives the
    // engine the service's consumer credentials.
    void SetUp() override {
        window->addSubview(root->view());
        window->makeKeyAndVisible();
        engine->setConsumerKey(TwitterServicePeer::kConsumerKey);
        engine->setConsumerSecret(TwitterServicePeer::kConsumerSecret);
    }

    // Makes and presents the screen as the share screen does.
    void present() {
        // An ASSERT in this void helper returns only from present, so a null screen lets the
        // calling test go on.
        pinScreen = SA_OAuthTwitterController::controllerToEnterCredentialsWithTwitterEngineDelegate(engine, owner);
        ASSERT_TRUE(pinScreen);
        root->presentModalViewControllerAnimated(pinScreen, true);
    }
    // Spins the main run loop until owner has heard count outcomes, with a limit of 20. It returns
    // false if the limit passes first.
    bool heard(std::size_t count) { return main.runUntil([&] { return owner->heard.size() >= count; }, 20); }
    // True while pinScreen is still the root's modal controller.
    bool stillPresented() { return root->modalViewController() == pinScreen; }
};

class PinScreenTest : public PinScreenFixture {
protected:
    // The request token is already set when requestRequestToken returns. Each test therefore
    // starts with the authorisation page for that token fully loaded.
    void SetUp() override {
        PinScreenFixture::SetUp();
        engine->requestRequestToken();
        ASSERT_TRUE(engine->requestToken());
        present();
        ASSERT_TRUE(pageLoaded());
    }

    // A page counts as loaded once the web view has a request and is no longer loading.
    bool pageLoaded() {
        return main.runUntil([&] { return !pinScreen->webView()->isLoading() && pinScreen->webView()->request(); }, 20);
    }
};

TEST_F(PinScreenTest, TheAuthorisationPageIsShownForTheRequestToken) {
    // The page address carries the request token as oauth_token.
    EXPECT_EQ(pinScreen->webView()->request()->url().absoluteString(),
              peer.server.url("/oauth/authorize") + "?oauth_token=" + TwitterServicePeer::kRequestToken);
    EXPECT_EQ(pinScreen->webView()->alpha(), 1) << "a page without a PIN stays on screen";
    EXPECT_EQ(pinScreen->blockerView()->alpha(), 0);
    EXPECT_EQ(pinScreen->navigationBar()->topItem()->title(), "Twitter Info");
    EXPECT_EQ(pinScreen->view()->frame().size, (platform::Size{320, 460})) << "presented over the application frame";
    // Made at (0, 44, 320, 416) under the bar; it grows with the view as the view takes the screen.
    EXPECT_EQ(pinScreen->webView()->frame(), platform::Rect(0, 44, 320, 460));
    EXPECT_EQ(pinScreen->blockerView()->frame().size, (platform::Size{200, 60}));
    EXPECT_TRUE(owner->heard.empty());
}

class PinElementTest : public PinScreenTest, public ::testing::WithParamInterface<TwitterServicePeer::PinElement> {};

TEST_P(PinElementTest, ThePinIsTrimmedAndTradedForTheAccessToken) {
    // The peer puts the PIN in the element under test before the Allow form is sent.
    peer.pinElement = GetParam();
    ASSERT_TRUE(pinScreen->webView()->submitForm("allow"));
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(owner->heard, std::vector<std::string>{"authenticated reader"});
    EXPECT_EQ(engine->pin(), TwitterServicePeer::kPin);
    ASSERT_TRUE(engine->accessToken());
    EXPECT_EQ(engine->accessToken()->key(), TwitterServicePeer::kAccessToken);
    EXPECT_EQ(engine->accessToken()->secret(), TwitterServicePeer::kAccessSecret);
    // The cached data is the service's access-token reply with the PIN appended as oauth_verifier.
    EXPECT_EQ(owner->cached, std::string("oauth_token=access-token&oauth_token_secret=access-secret&user_id=42"
                                         "&screen_name=reader&oauth_verifier=") + TwitterServicePeer::kPin);
    EXPECT_EQ(pinScreen->webView()->alpha(), 0) << "the page goes once the PIN is read";
    // Dismissal waits one second: at 0.9 s the screen is still shown, and at 1.1 s it is gone.
    clock.advance(0.9);
    EXPECT_TRUE(stillPresented());
    clock.advance(0.2);
    EXPECT_FALSE(stillPresented()) << "dismissed 1 s after the PIN";
}

INSTANTIATE_TEST_SUITE_P(EitherElement, PinElementTest,
                         ::testing::Values(TwitterServicePeer::PinElement::Hyphen,
                                           TwitterServicePeer::PinElement::Underscore));

TEST_F(PinScreenTest, TheDenyFormEndsTheScreenAsAFailure) {
    // The failure is heard at once, without running the loop. The only authorize request is the
    // initial page load.
    EXPECT_FALSE(pinScreen->webView()->submitForm("deny")) << "the denial is not loaded";
    EXPECT_EQ(owner->heard, std::vector<std::string>{"failed"});
    EXPECT_EQ(peer.requestsTo("/oauth/authorize").size(), 1u);
    clock.advance(1.1);
    EXPECT_FALSE(stillPresented());
    // Passes when there is no access token, or its key is empty.
    EXPECT_FALSE(engine->accessToken() && !engine->accessToken()->key().empty());
}

// A cancelled load and a load interrupted by a policy change are handed straight to the screen's
// failure callback. Both must report nothing and start no dismissal.
TEST_F(PinScreenTest, ALoadStoppedForTheNextOneIsNoFailure) {
    for (const platform::Error& replaced :
         {platform::Error(platform::kURLErrorDomain, platform::url_error::kCancelled),
          platform::Error(platform::kWebKitErrorDomain, platform::kWebKitErrorFrameLoadInterruptedByPolicyChange)}) {
        pinScreen->webViewDidFailLoadWithError(*pinScreen->webView(), replaced);
        EXPECT_TRUE(owner->heard.empty()) << replaced.domain;
    }
    clock.advance(1.1);
    EXPECT_TRUE(stillPresented());
}

TEST_F(PinScreenTest, CancelEndsTheScreenOnTheNextPass) {
    // Cancel reports at once, but the screen stays presented until the main loop takes another
    // pass.
    pinScreen->navigationBar()->topItem()->leftBarButtonItem()->sendAction();
    EXPECT_EQ(owner->heard, std::vector<std::string>{"canceled"});
    EXPECT_TRUE(stillPresented());
    main.runUntil([&] { return !stillPresented(); }, 5);
    EXPECT_FALSE(stillPresented());
}

TEST_F(PinScreenTest, AnExchangeTheServiceRefusesIsAFailureNotAnAuthentication) {
    // The service refuses the access-token exchange after the PIN is read, so nothing may be
    // cached and the engine stays unauthorised.
    peer.refuseAccessToken = true;
    ASSERT_TRUE(pinScreen->webView()->submitForm("allow"));
    ASSERT_TRUE(heard(1));
    EXPECT_EQ(owner->heard, std::vector<std::string>{"failed"});
    EXPECT_TRUE(owner->cached.empty());
    EXPECT_FALSE(engine->isAuthorized());
    clock.advance(1.1);
    EXPECT_FALSE(stillPresented());
}

// Nothing to authorise: the screen ends as a failure, the wait box gone, instead of
// waiting for good.
class PinScreenEndTest : public PinScreenFixture {
protected:
    // Presents the screen and expects exactly one failure, a hidden wait box, no authorisation,
    // and dismissal by 1.1 s.
    void expectTheScreenFails() {
        present();
        ASSERT_TRUE(heard(1));
        EXPECT_EQ(owner->heard, std::vector<std::string>{"failed"});
        EXPECT_EQ(pinScreen->blockerView()->alpha(), 0) << "no wait box left spinning";
        EXPECT_FALSE(engine->isAuthorized());
        clock.advance(1.1);
        EXPECT_FALSE(stillPresented()) << "dismissed as on a denial";
    }
};

TEST_F(PinScreenEndTest, ARefusedConnectionForTheRequestTokenEndsTheScreen) {
    // A loopback port with nothing listening, so the request-token request is refused and no token
    // is set.
    engine->setAPIDomain(std::string("127.0.0.1:9"));
    engine->requestRequestToken();
    ASSERT_FALSE(engine->requestToken());
    expectTheScreenFails();
    // With no token, the screen never asks for the authorisation page.
    EXPECT_TRUE(peer.requestsTo("/oauth/authorize").empty());
}

// The page's address: a refused connection, or plain http to the service's TLS port.
class PinPageFailureTest : public PinScreenEndTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PinPageFailureTest, AnAuthorisationPageThatFailsToLoadEndsTheScreen) {
    // The token is fetched from the peer first, and only then is the address broken, so only the
    // page load fails.
    engine->requestRequestToken();
    ASSERT_TRUE(engine->requestToken());
    if (GetParam())
        engine->setAPIDomain(std::string("127.0.0.1:9"));
    else
        engine->setUsesSecureConnection(false);
    expectTheScreenFails();
}

// true runs the refused connection, and false runs plain http to the TLS port.
INSTANTIATE_TEST_SUITE_P(RefusedOrNotTLS, PinPageFailureTest, ::testing::Bool());

}  // namespace
