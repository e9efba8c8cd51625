// The example's Facebook pages, served as the host serves them (its feed server and the
// server's https twin, trusted on the device), in the app's dialogs: the login page's form
// logs the reader in through the example's REST reply, its Cancel link closes the dialog,
// and the story page publishes or is skipped.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/example_feed_server.h"
#include "host/example_tls.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/ui/window.h"
#include "src/share/facebook/fb_login_dialog.h"
#include "src/share/facebook/fb_session.h"
#include "src/share/facebook/fb_stream_dialog.h"
#include "tests/support/temp_home.h"

namespace {

// Records each delegate callback as one string in the order it arrives, so a test can compare the
// whole sequence at once; a login carries its uid, so the REST reply's user shows as "logged in
// 1001".
struct Heard : FBSessionDelegate, FBDialogDelegate {
    std::vector<std::string> calls;
    void sessionDidLogin(FBSession&, std::uint64_t uid) override { calls.push_back("logged in " + std::to_string(uid)); }
    void dialogDidSucceed(FBDialog&) override { calls.push_back("succeeded"); }
    void dialogDidCancel(FBDialog&) override { calls.push_back("cancelled"); }
    void dialogDidFailWithError(FBDialog&, const platform::Error& error) override {
        calls.push_back("failed: " + error.localizedDescription());
    }
};

// Both servers serve the same feeds folder. The plain one answers the dialog pages and the login
// host, and the https twin answers the API host. Port 0 lets each server pick its own port, which
// is read back through port() once it has started.
class ExampleFacebookPages : public platform::testing::TempHomeTest {
protected:
    const std::string feeds = std::string(VARNEX_EXAMPLE_BUNDLE_DIR) + "/feeds";
    platform::testing::ManualClock clock;
    platform::RunLoop& main = platform::RunLoop::main();
    std::unique_ptr<ExampleFeedServer> pages = std::make_unique<ExampleFeedServer>(feeds, 0);
    // Stays empty until startSecurePages, because this server needs the TLS context that only
    // exists after the certificate is made.
    std::unique_ptr<ExampleFeedServer> securePages;
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    // The same Heard is the session's delegate and, through show(), every dialog's delegate, so
    // session and dialog callbacks land in one list in the order they happen.
    std::shared_ptr<FBSession> session =
        FBSession::sessionForApplicationSecretDelegate("example-key", std::string("example-secret"), heard);

    // The servers start before the settings are written because their ports are known only after
    // start(). A failed start stops the test with the server's error text.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(pages->start(&error)) << error;
        ASSERT_TRUE(startSecurePages(&error)) << error;
        const std::string host = "127.0.0.1:" + std::to_string(pages->port());
        platform::Settings::setHostValue("facebook_dialog_base_url", "http://" + host);
        platform::Settings::setHostValue("facebook_login_host", host);
        platform::Settings::setHostValue("facebook_api_host", "127.0.0.1:" + std::to_string(securePages->port()));
        window->makeKeyAndVisible();
    }
    // Makes the TLS material and trusts it in this test's home before the twin starts. It returns
    // false with *error filled at the first step that fails, and in that case securePages is left
    // empty.
    bool startSecurePages(std::string* error) {
        auto tls = ExampleTLS::make(error);
        if (!tls || !tls->trustOnDevice(home.home(), error)) return false;
        securePages = std::make_unique<ExampleFeedServer>(feeds, 0, tls->serverContext());
        return securePages->start(error);
    }
    // Shows the dialog and waits for its page.
    void show(const std::shared_ptr<FBDialog>& dialog, const std::string& text) {
        dialog->setDelegate(heard);
        dialog->show();
        // Waits up to 20 for both conditions together, so the page has finished loading and a
        // document is actually there.
        ASSERT_TRUE(main.runUntil([&] { return !dialog->webView()->isLoading() && dialog->webView()->documentURL(); }, 20));
        // Checks which page came up by its text; on failure the whole page text is printed.
        ASSERT_NE(dialog->webView()->page().text().find(text), std::string::npos) << dialog->webView()->page().text();
    }
    // Waits until at least n calls are heard; extra calls do not block the wait, and the caller
    // checks the exact list afterwards.
    bool heardCalls(std::size_t n) { return main.runUntil([&] { return heard->calls.size() >= n; }, 20); }
    // Takes the first link whose text equals the title exactly. If there is none, it fails the
    // test and names the title.
    void clickLinkTitled(FBDialog& dialog, const std::string& title) {
        auto links = dialog.webView()->page().links();
        auto link = std::find_if(links.begin(), links.end(), [&](const auto& l) { return l.text == title; });
        ASSERT_NE(link, links.end()) << title;
        dialog.webView()->clickLink(link->href);
    }
};

TEST_F(ExampleFacebookPages, TheLoginFormLogsInAndTheStoryIsPublished) {
    auto login = FBLoginDialog::create(session);
    show(login, "Log in to share this story.");
    // Submits the form named "login" with these fields; the page then logs in through the
    // example's REST reply.
    ASSERT_TRUE(login->webView()->submitForm("login", {{"email", "reader@example.org"}, {"pass", "secret"}}));
    ASSERT_TRUE(heardCalls(2));
    // The session's login is heard before the dialog's success.
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"logged in 1001", "succeeded"}));
    EXPECT_TRUE(session->isConnected());
    EXPECT_EQ(session->sessionKey(), "example-session-key");

    // Cleared so that the story dialog's single expected call is counted from zero.
    heard->calls.clear();
    auto story = FBStreamDialog::create(session);
    show(story, "Share this story on your wall.");
    ASSERT_TRUE(story->webView()->submitForm("publish"));
    ASSERT_TRUE(heardCalls(1));
    EXPECT_EQ(heard->calls, std::vector<std::string>{"succeeded"});
}

TEST_F(ExampleFacebookPages, CancelAndSkipEndTheirDialogs) {
    auto login = FBLoginDialog::create(session);
    show(login, "Log in to share this story.");
    clickLinkTitled(*login, "Cancel");
    ASSERT_TRUE(heardCalls(1));
    EXPECT_EQ(heard->calls, std::vector<std::string>{"cancelled"});

    heard->calls.clear();
    // The cancelled login gave no session, so one is begun by hand with the uid and session key
    // that the first test gets from the REST reply. The story dialog then has a session to publish
    // for.
    session->beginSessionKeySessionSecretExpires(1001, "example-session-key", std::string("example-session-secret"),
                                                 std::nullopt);
    auto story = FBStreamDialog::create(session);
    show(story, "Share this story on your wall.");
    // Skip ends the story dialog as a cancel, not as a success or a failure.
    clickLinkTitled(*story, "Skip");
    ASSERT_TRUE(heardCalls(1));
    EXPECT_EQ(heard->calls, std::vector<std::string>{"cancelled"});
}

}  // namespace
