// The example's Facebook login page, served by the host's feed server, in the login dialog:
// submitting its form hands the app the example's token, which the app then trades for a
// session at the REST service (here the test's own service, as the example server speaks
// no TLS); its Cancel link closes the dialog.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/example_feed_server.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/ui/window.h"
#include "src/share/facebook/fb_login_dialog.h"
#include "src/share/facebook/fb_session.h"
#include "tests/support/net/facebook_service_peer.h"
#include "tests/support/temp_home.h"

namespace {

using testsupport::FacebookServicePeer;

// Records only which callback came, without the uid or the error text, because these tests check
// the kind of ending and nothing else.
struct Heard : FBSessionDelegate, FBDialogDelegate {
    std::vector<std::string> calls;
    void sessionDidLogin(FBSession&, std::uint64_t) override { calls.push_back("logged in"); }
    void dialogDidSucceed(FBDialog&) override { calls.push_back("succeeded"); }
    void dialogDidCancel(FBDialog&) override { calls.push_back("cancelled"); }
    void dialogDidFailWithError(FBDialog&, const platform::Error&) override { calls.push_back("failed"); }
};

// Here the feed server serves only the dialog pages, and FacebookServicePeer is the REST service.
// The session uses the peer's application key and secret, so the peer accepts its requests.
class ExampleLoginPage : public platform::testing::TempHomeTest {
protected:
    platform::testing::ManualClock clock;
    FacebookServicePeer service;
    // Port 0 lets the server choose its own port; SetUp reads it back after start().
    ExampleFeedServer pages{std::string(VARNEX_EXAMPLE_BUNDLE_DIR) + "/feeds", 0};
    platform::RunLoop& main = platform::RunLoop::main();
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::shared_ptr<FBSession> session = FBSession::sessionForApplicationSecretDelegate(
        FacebookServicePeer::kApplicationKey, FacebookServicePeer::kApplicationSecret, heard);
    std::shared_ptr<FBLoginDialog> dialog;

    // Every test starts with the login dialog shown and its page loaded. The page text is checked
    // here, so a wrong page fails before any test body runs.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(pages.start(&error)) << error;
        std::string host = "127.0.0.1:" + std::to_string(pages.port());
        platform::Settings::setHostValue("facebook_dialog_base_url", "http://" + host);
        platform::Settings::setHostValue("facebook_login_host", host);
        window->makeKeyAndVisible();
        dialog = FBLoginDialog::create(session);
        dialog->setDelegate(heard);
        dialog->show();
        ASSERT_TRUE(main.runUntil([&] { return !dialog->webView()->isLoading() && dialog->webView()->documentURL(); }, 20));
        ASSERT_NE(dialog->webView()->page().text().find("Log in to share this story."), std::string::npos);
    }
};

TEST_F(ExampleLoginPage, SubmittedItHandsTheAppTheTokenForASession) {
    ASSERT_TRUE(dialog->webView()->submitForm("login", {{"email", "reader@example.org"}, {"pass", "secret"}}));
    // Waits for the first REST call to reach the peer; if none comes, the failure says no session
    // was asked for.
    ASSERT_TRUE(main.runUntil([&] { return !service.restCalls().empty(); }, 20)) << "no session asked for";
    auto calls = service.restCalls();
    // The first call trades the token from the page for a session: method and token are both
    // checked.
    EXPECT_EQ(calls[0]["method"], "facebook.auth.getSession");
    EXPECT_EQ(calls[0]["auth_token"], "example-auth-token");
    ASSERT_TRUE(main.runUntil([&] { return !heard->calls.empty(); }, 20));
    // The peer does not accept the example's token, so getSession fails and the only callback is
    // the dialog's failure, with no login.
    EXPECT_EQ(heard->calls, std::vector<std::string>{"failed"}) << "the test's service knows another token";
}

TEST_F(ExampleLoginPage, ItsCancelLinkClosesTheDialog) {
    auto links = dialog->webView()->page().links();
    // Matches the link text exactly, and the test stops if the page has no Cancel link.
    auto cancel = std::find_if(links.begin(), links.end(), [](const auto& link) { return link.text == "Cancel"; });
    ASSERT_NE(cancel, links.end());
    dialog->webView()->clickLink(cancel->href);
    ASSERT_TRUE(main.runUntil([&] { return !heard->calls.empty(); }, 20));
    EXPECT_EQ(heard->calls, std::vector<std::string>{"cancelled"});
}

}  // namespace
