// The Facebook dialogs against the service's pages on loopback, run by the web view's
// script engine: login to a kept session (and the login button's artwork), an
// "fbconnect:" address from a foreign page refused, the permission dialog's redirect to
// the login page, the stream dialog's success, cancel and plain link, the close button,
// rotation with the keyboard up, and the dialog's geometry.
#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/http_cookie_storage.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input_traits.h"
#include "platform/ui/window.h"
#include "src/share/facebook/fb_login_button.h"
#include "src/share/facebook/fb_login_dialog.h"
#include "src/share/facebook/fb_session.h"
#include "src/share/facebook/fb_stream_dialog.h"
#include "tests/support/net/facebook_service_peer.h"
#include "tests/support/temp_home.h"

namespace {

using testsupport::FacebookServicePeer;

// What the session and the dialogs told their delegate, in order.
struct SessionAndDialogCalls : FBSessionDelegate, FBDialogDelegate {
    // Every delegate call appended as a short text, so the order across the session and the dialog
    // can be compared in one expectation.
    std::vector<std::string> calls;
    bool keepLinks = false;
    void sessionDidLogin(FBSession&, std::uint64_t uid) override { calls.push_back("login " + std::to_string(uid)); }
    void sessionDidNotLogin(FBSession&) override { calls.push_back("not logged in"); }
    void dialogDidSucceed(FBDialog&) override { calls.push_back("succeeded"); }
    void dialogDidCancel(FBDialog&) override { calls.push_back("cancelled"); }
    // Only the error code is kept, not its domain.
    void dialogDidFailWithError(FBDialog&, const platform::Error& e) override {
        calls.push_back("failed " + std::to_string(e.code));
    }
};

class FBDialogTest : public platform::testing::TempHomeTest {
protected:
    // The manual clock drives the dialogs' timed steps; settle moves it forward.
    platform::testing::ManualClock clock;
    // Serves the service's pages and REST endpoint on loopback and records every request it gets.
    FacebookServicePeer peer;
    platform::RunLoop& main = platform::RunLoop::main();
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    std::shared_ptr<SessionAndDialogCalls> heard = std::make_shared<SessionAndDialogCalls>();
    // The session reports to heard, just as the dialogs do once setDelegate(heard) is called.
    std::shared_ptr<FBSession> session = FBSession::sessionForApplicationSecretDelegate(
        FacebookServicePeer::kApplicationKey, FacebookServicePeer::kApplicationSecret, heard);

    // The window is made key and visible first, because shown() checks that a dialog's superview
    // is this window.
    void SetUp() override { window->makeKeyAndVisible(); }

    // A web view that has not started loading is also not loading, so requiring a document URL as
    // well makes sure a page has actually arrived.
    bool loaded(const std::shared_ptr<FBDialog>& dialog) {
        return main.runUntil([&] { return !dialog->webView()->isLoading() && dialog->webView()->documentURL(); }, 20);
    }
    // Waits until at least n calls have been heard; exactly which ones is left to the caller to
    // check.
    bool heardCalls(std::size_t n) { return main.runUntil([&] { return heard->calls.size() >= n; }, 20); }
    bool shown(const std::shared_ptr<FBDialog>& dialog) { return dialog->superview() == window; }
    // Moves the manual clock forward and then pumps the run loop briefly, so that timers now due,
    // such as a dialog's fade-out, get to run.
    void settle(double seconds = 0.5) {
        clock.advance(seconds);
        main.runUntil([] { return false; }, 0.05);
    }
};

TEST_F(FBDialogTest, LoginThroughThePagesScriptMakesAKeptSessionAndTellsEveryone) {
    // Both buttons are given the session before login, to show that they pick up the change of
    // state themselves.
    auto normal = FBLoginButton::create(platform::Rect{});
    auto wide = FBLoginButton::create(platform::Rect{});
    wide->setStyle(FBLoginButton::Wide);
    normal->setSession(session);
    wide->setSession(session);
    EXPECT_EQ(normal->buttonImageName(), "FBConnect.bundle/images/login.png");
    EXPECT_EQ(wide->buttonImageName(), "FBConnect.bundle/images/login2.png");

    auto dialog = FBLoginDialog::create(session);
    dialog->setDelegate(heard);
    dialog->show();
    ASSERT_TRUE(shown(dialog));
    ASSERT_TRUE(loaded(dialog));
    EXPECT_EQ(dialog->title(), "Log in to Facebook");
    auto login = peer.requestsTo("/login.php");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0].query, "fbconnect=1&connect_display=touch&api_key=app-key&next=fbconnect%3A%2F%2Fsuccess");
    // The login page request already carries test_cookie=1 in its Cookie header.
    EXPECT_NE(login[0].header("Cookie").value_or("").find("test_cookie=1"), std::string::npos);

    ASSERT_TRUE(dialog->webView()->submitForm("login", {{"email", "reader@example.org"}, {"pass", "x"}}));
    // The session's login is heard before the dialog's success.
    ASSERT_TRUE(heardCalls(2));
    EXPECT_EQ(heard->calls, (std::vector<std::string>{std::string("login ") + FacebookServicePeer::kUid, "succeeded"}));
    // Logging in makes exactly one REST call, which trades the page's auth token for a session.
    auto calls = peer.restCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["method"], "facebook.auth.getSession");
    EXPECT_EQ(calls[0]["auth_token"], FacebookServicePeer::kAuthToken);
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(session->sessionSecret(), FacebookServicePeer::kSessionSecret);
    EXPECT_FALSE(session->expirationDate()) << "an expiry of 0 never expires";
    // Both styles switch to the same logout artwork once the session connects.
    EXPECT_EQ(normal->buttonImageName(), "FBConnect.bundle/images/logout.png");
    EXPECT_EQ(wide->buttonImageName(), "FBConnect.bundle/images/logout.png");
    EXPECT_EQ(normal->accessibilityLabel(), "Disconnect from Facebook");
    settle();
    EXPECT_FALSE(shown(dialog)) << "faded out and removed";

    // After a relaunch, a new session with no delegate restores the stored session key.
    home.relaunch();
    auto next = FBSession::create(FacebookServicePeer::kApplicationKey, FacebookServicePeer::kApplicationSecret, std::nullopt);
    ASSERT_TRUE(next->resume());
    EXPECT_EQ(next->sessionKey(), FacebookServicePeer::kSessionKey);

    // A tap on the connected button logs out.
    normal->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_FALSE(session->isConnected());
    EXPECT_EQ(normal->buttonImageName(), "FBConnect.bundle/images/login.png");
}

// A page from another origin steering the web view to an fbconnect: address ends nothing: no
// delegate call, no token exchange, and the dialog stays up.
TEST_F(FBDialogTest, AnFbconnectAddressFromAForeignPageIsRefused) {
    auto dialog = FBLoginDialog::create(session);
    dialog->setDelegate(heard);
    dialog->show();
    ASSERT_TRUE(loaded(dialog));
    dialog->webView()->loadRequest(platform::URLRequest(*platform::URL::URLWithString(peer.foreignPage())));
    // Waits both for the foreign page to be requested and for the web view to finish, so that any
    // fbconnect: navigation has had a chance to happen.
    ASSERT_TRUE(main.runUntil([&] { return peer.foreign.requestCount() == 1 && !dialog->webView()->isLoading(); }, 20));
    settle();
    EXPECT_TRUE(heard->calls.empty());
    EXPECT_TRUE(peer.restCalls().empty()) << "no forged token is traded";
    EXPECT_FALSE(session->isConnected());
    EXPECT_TRUE(shown(dialog));
}

// The close button tells the dialog's delegate first and the session's delegate second, and it
// does so without the run loop being pumped.
TEST_F(FBDialogTest, ClosingTheLoginDialogCancelsAndTellsTheSession) {
    auto dialog = FBLoginDialog::create(session);
    dialog->setDelegate(heard);
    dialog->show();
    ASSERT_TRUE(loaded(dialog));
    dialog->closeButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"cancelled", "not logged in"}));
    settle();
    EXPECT_FALSE(shown(dialog));
}

// The session is begun by hand with a key and secret, since the permission page needs a
// session_key.
TEST_F(FBDialogTest, OfflineAccessPermissionLoadsTheLoginPageAfterItsSuccess) {
    session->beginSessionKeySessionSecretExpires(1, FacebookServicePeer::kSessionKey, FacebookServicePeer::kSessionSecret,
                                                 std::nullopt);
    auto dialog = FBPermissionDialog::create(session);
    dialog->setPermission("offline_access");
    dialog->setDelegate(heard);
    dialog->show();
    ASSERT_TRUE(loaded(dialog));
    auto asked = peer.requestsTo("/connect/prompt_permission.php");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query,
              "display=touch&api_key=app-key&session_key=session-key&ext_perm=offline_access"
              "&next=fbconnect%3Asuccess&cancel=fbconnect%3Acancel");
    // Submitting the allow form makes a second request to the prompt page, and that response leads
    // to the fbconnect:success step.
    ASSERT_TRUE(dialog->webView()->submitForm("allow"));
    ASSERT_TRUE(main.runUntil([&] { return peer.requestsTo("/connect/prompt_permission.php").size() == 2; }, 20));
    main.runUntil([&] { return !dialog->webView()->isLoading(); }, 20);
    // The login page is loaded only after a 0.01 s delay on the manual clock, so it must not have
    // been requested yet.
    EXPECT_TRUE(peer.requestsTo("/login.php").empty()) << "not before 0.01 s";
    clock.advance(0.011);
    ASSERT_TRUE(main.runUntil([&] { return peer.requestsTo("/login.php").size() == 1; }, 20));
    // The permission success leads on to the login page rather than ending the dialog, so no
    // delegate is told.
    EXPECT_TRUE(heard->calls.empty());
    EXPECT_TRUE(shown(dialog));
}

TEST_F(FBDialogTest, TheStreamDialogPostsItsFormAndEndsBySuccessOrCancel) {
    session->beginSessionKeySessionSecretExpires(1, FacebookServicePeer::kSessionKey, FacebookServicePeer::kSessionSecret,
                                                 std::nullopt);
    // Both rounds use the same delegate, so the heard calls are cleared at the start of each.
    for (const char* form : {"publish", "skip"}) {
        SCOPED_TRACE(form);
        heard->calls.clear();
        auto dialog = FBStreamDialog::create(session);
        dialog->setDelegate(heard);
        dialog->setAttachment("{\"name\":\"Story\"}");
        dialog->setMessageInForm("Look");
        dialog->show();
        ASSERT_TRUE(loaded(dialog));
        // back() picks this round's post, since the peer still holds the earlier round's request.
        auto post = peer.requestsTo("/connect/prompt_feed.php").back();
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.query, "display=touch");
        auto fields = FacebookServicePeer::multipartFields(post.body);
        std::vector<std::string> names;
        for (const auto& f : fields) names.push_back(f.first);
        // The fields arrive in a fixed order, which is why the attachment is read at index 5 and
        // the message at index 9.
        EXPECT_EQ(names, (std::vector<std::string>{"api_key", "session_key", "preview", "callback", "cancel", "attachment",
                                                   "action_links", "target_id", "user_message_prompt", "message"}));
        EXPECT_EQ(fields[5].second, "{\"name\":\"Story\"}");
        EXPECT_EQ(fields[9].second, "Look");

        ASSERT_TRUE(dialog->webView()->submitForm(form));
        ASSERT_TRUE(heardCalls(1));
        EXPECT_EQ(heard->calls, std::vector<std::string>{std::string(form) == "publish" ? "succeeded" : "cancelled"});
        settle();
        EXPECT_FALSE(shown(dialog));
    }
}

// clickLink returning false means the web view declined the navigation; the address goes to the
// application to open, and the dialog stays without any delegate call.
TEST_F(FBDialogTest, ATappedLinkOpensOutsideAndTheDialogStays) {
    session->beginSessionKeySessionSecretExpires(1, FacebookServicePeer::kSessionKey, FacebookServicePeer::kSessionSecret,
                                                 std::nullopt);
    auto dialog = FBStreamDialog::create(session);
    dialog->setDelegate(heard);
    dialog->show();
    ASSERT_TRUE(loaded(dialog));
    EXPECT_FALSE(dialog->webView()->clickLink("https://terms.example/policy.html"));
    auto opened = platform::Application::sharedApplication()->openedURLs();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "https://terms.example/policy.html");
    EXPECT_TRUE(shown(dialog));
    EXPECT_TRUE(heard->calls.empty());
}

TEST_F(FBDialogTest, GeometryTitleBarAndRotationWithTheKeyboardUp) {
    auto dialog = FBStreamDialog::create(session);
    dialog->show();
    // The application frame less 10 points all round, centred.
    EXPECT_EQ(dialog->bounds().size, (platform::Size{300, 440}));
    // Adding 10 on each side gives a 320 by 460 application frame, and a centre y of 250 puts its
    // top 20 points down.
    EXPECT_EQ(dialog->center(), (platform::Point{160, 250}));
    double titleHeight = dialog->titleLabel()->frame().size.height;
    // The web view sits 1 point inside the border and below the title: with a title height of 24
    // the rect would be (11, 34, 278, 395).
    EXPECT_EQ(dialog->webView()->frame(), platform::Rect(11, 10 + titleHeight, 278, 440 - (titleHeight + 21)));
    // The close button is a square as tall as the title, with its right edge 10 points inside the
    // dialog's right edge.
    EXPECT_EQ(dialog->closeButton()->frame(), platform::Rect(300 - (titleHeight + 10), 10, titleHeight, titleHeight));

    // The title bar is filled in its colour across the dialog less the border, as high as the title.
    dialog->displayIfNeeded();
    // displayIfNeeded has drawn into contents, which records each drawing operation as text.
    ASSERT_TRUE(dialog->contents());
    const auto& drawn = dialog->contents()->operations();
    // The width is 280, which is the dialog's 300 less the 10-point border on each side.
    std::string titleBar = "fillRect " + platform::Rect(10, 10, 280, titleHeight).description();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), titleBar), drawn.end()) << titleBar;

    // With the keyboard shown, an orientation change is ignored and the dialog keeps its frame.
    platform::NotificationCenter::defaultCenter().post(platform::kKeyboardWillShowNotification);
    EXPECT_TRUE(dialog->isShowingKeyboard());
    platform::Rect before = dialog->frame();
    platform::Application::sharedApplication()->setStatusBarOrientation(platform::InterfaceOrientation::LandscapeRight);
    platform::NotificationCenter::defaultCenter().post(platform::kDeviceOrientationDidChangeNotification);
    EXPECT_EQ(dialog->frame(), before) << "no new layout while the keyboard is up";
    // Once the keyboard is hidden, the same notification lays the dialog out for landscape: 460 by
    // 280 is a 480 by 300 frame less 10 points all round.
    platform::NotificationCenter::defaultCenter().post(platform::kKeyboardWillHideNotification);
    platform::NotificationCenter::defaultCenter().post(platform::kDeviceOrientationDidChangeNotification);
    EXPECT_EQ(dialog->bounds().size, (platform::Size{460, 280})) << "the landscape application frame less 10 points all round";
    // Puts the application back to portrait so the next test does not start in landscape.
    platform::Application::sharedApplication()->setStatusBarOrientation(platform::InterfaceOrientation::Portrait);
}

}  // namespace
