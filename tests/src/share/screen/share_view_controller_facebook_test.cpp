// The share screen's Facebook path against the loopback service: a kept session resumed at
// set-up, the FQL first name turned into the preview and the new frames, the stream post
// with its JSON attachment (with and without "properties"), and a cancelled post.
#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/label.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/window.h"
#include "src/formats/json_deserializer.h"
#include "src/share/facebook/fb_session.h"
#include "src/share/facebook/fb_stream_dialog.h"
#include "src/share/screen/share_view_controller.h"
#include "tests/support/net/facebook_service_peer.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Value;
using testsupport::FacebookServicePeer;

// The fixture gives every test a temporary home in which a Facebook session for uid 42 was begun
// with the peer's session key and secret before the relaunch, so the share screen finds a session
// instead of logging in.
class FacebookShareTest : public platform::testing::TempHomeTest {
protected:
    // Tests move time only by calling advance, as in the half second after a cancelled dialog.
    platform::testing::ManualClock clock;
    // Loopback Facebook service; its restCalls record each REST call the screen makes, which the
    // preview test counts.
    FacebookServicePeer peer;
    platform::RunLoop& main = platform::RunLoop::main();
    std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();

    void SetUp() override {
        // A session kept by an earlier launch.
        FBSession::create(FacebookServicePeer::kApplicationKey, FacebookServicePeer::kApplicationSecret, std::nullopt)
            ->beginSessionKeySessionSecretExpires(42, FacebookServicePeer::kSessionKey,
                                                  FacebookServicePeer::kSessionSecret, std::nullopt);
        home.relaunch();
        // The root view has to be in the key window, because streamDialog finds the posting dialog
        // among the window's subviews.
        window->addSubview(root->view());
        window->makeKeyAndVisible();
    }
    // Pressing button 0 of every alert still showing keeps a failure alert from one test from
    // showing in the next.
    void TearDown() override {
        for (auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
    }

    // Service type 1 takes the Facebook path; the quotes in the title and the backslash in the
    // description must come through JSON escaping unchanged. publish decides whether a "Brought to
    // you by" property from the given URL goes into the attachment.
    std::shared_ptr<ShareViewController> open(bool publish) {
        auto screen = ShareViewController::initWithServiceTypeTitleUrlApiKeyApiSecretTemplateId(
            1, "Park \"opens\"", "http://news.example/park", FacebookServicePeer::kApplicationKey,
            FacebookServicePeer::kApplicationSecret, std::nullopt);
        screen->setDescription("A path \\ a park");
        screen->setThumbnailURL("http://news.example/park.png");
        screen->setCorvaloPublish(publish, "http://www.corvalo.example/");
        screen->messageView()->setText("");
        root->presentModalViewControllerAnimated(screen, true);
        return screen;
    }
    // Only the window's direct subviews are searched; null means send has not yet put a dialog
    // there.
    std::shared_ptr<FBStreamDialog> streamDialog() {
        for (const auto& view : window->subviews())
            if (auto dialog = std::dynamic_pointer_cast<FBStreamDialog>(view)) return dialog;
        return nullptr;
    }
    // Pumps the main loop, up to a limit of 20, until the static update label has text, which
    // happens once the first-name reply has been turned into the preview.
    bool previewShown(const std::shared_ptr<ShareViewController>& screen) {
        return main.runUntil([&] { return !screen->staticUpdateLabel()->text().empty(); }, 20);
    }
};

// The name Ada comes from the peer's FQL answer. Each frame starts where the one above ends: 44 +
// 50 = 94 and 94 + 30 = 124.
TEST_F(FacebookShareTest, TheFirstNameGivesThePreviewAndTheFrames) {
    auto screen = open(false);
    ASSERT_TRUE(previewShown(screen));
    EXPECT_EQ(screen->staticUpdateLabel()->text(), "  Message Preview:\n  \"Ada shared this link: Park \"opens\"\"");
    EXPECT_EQ(screen->staticUpdateLabel()->frame(), platform::Rect(0, 44, 320, 50));
    EXPECT_EQ(screen->messageTitleLabel()->frame(), platform::Rect(0, 94, 320, 30));
    EXPECT_EQ(screen->messageView()->frame(), platform::Rect(0, 124, 320, 120));
    EXPECT_EQ(screen->messageTitleLabel()->text(), "  Enter additional Facebook comments...");
    EXPECT_EQ(screen->sendButton()->title(), "Post to Facebook");
    // Exactly one REST call is made, the first-name query for the uid that SetUp's session holds.
    auto calls = peer.restCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["query"], "SELECT first_name FROM user WHERE uid = 42");
    EXPECT_EQ(calls[0]["name"], "user_query");
}

// Both publish values run in turn; each round cancels its dialog, moves the clock, presses any
// alert and dismisses the screen, so the next round opens on a bare root.
TEST_F(FacebookShareTest, ThePostedAttachmentIsJSONWithPropertiesOnlyWhenPublishing) {
    for (bool publish : {false, true}) {
        SCOPED_TRACE(publish);
        auto screen = open(publish);
        ASSERT_TRUE(previewShown(screen));
        screen->messageView()->setText("My comment");
        screen->send();
        auto dialog = streamDialog();
        ASSERT_TRUE(dialog);
        // If the attachment string does not parse, it is not JSON, and the assertion prints it.
        auto parsed = CJSONDeserializer::deserializer()->deserialize(platform::dataFromString(dialog->attachment()));
        ASSERT_TRUE(parsed) << dialog->attachment();
        const Value& attachment = *parsed;
        EXPECT_EQ(attachment["name"], Value("Park \"opens\""));
        EXPECT_EQ(attachment["href"], Value("http://news.example/park"));
        EXPECT_EQ(attachment["description"], Value("A path \\ a park"));
        EXPECT_EQ(attachment["media"][0]["src"], Value("http://news.example/park.png"));
        EXPECT_EQ(attachment.contains("properties"), publish);
        if (publish) {
            // The text is the publish URL with its scheme and trailing slash dropped; href keeps
            // the URL whole.
            EXPECT_EQ(attachment["properties"]["Brought to you by"]["text"], Value("www.corvalo.example"));
            EXPECT_EQ(attachment["properties"]["Brought to you by"]["href"], Value("http://www.corvalo.example/"));
        }
        EXPECT_EQ(dialog->messageInForm(), "My comment");
        dialog->cancel();
        // The half second lets any delayed work after the cancel run before the alerts it leaves
        // are pressed.
        clock.advance(0.5);
        for (auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
        root->dismissModalViewControllerAnimated(false);
    }
}

// Submitting "skip" on the dialog's page counts as a failed post. The screen stays presented while
// the alert shows and closes only once its button is pressed.
TEST_F(FacebookShareTest, ACancelledPostShowsTheFailureAlertAndThenCloses) {
    auto screen = open(false);
    ASSERT_TRUE(previewShown(screen));
    screen->send();
    auto dialog = streamDialog();
    ASSERT_TRUE(dialog);
    // The form can only be submitted after the dialog's page has loaded, so this waits for loading
    // to end and a document URL to be set.
    main.runUntil([&] { return !dialog->webView()->isLoading() && dialog->webView()->documentURL(); }, 20);
    ASSERT_TRUE(dialog->webView()->submitForm("skip"));
    ASSERT_TRUE(main.runUntil([] { return !platform::AlertView::visibleAlertViews().empty(); }, 20));
    auto alert = platform::AlertView::visibleAlertViews()[0];
    EXPECT_EQ(alert->title(), "Post to Facebook Failed");
    EXPECT_EQ(alert->message(), "An error occured when posting this story to Facebook. Please try again later.");
    EXPECT_EQ(root->modalViewController(), screen);
    alert->clickButtonAtIndex(0);
    EXPECT_EQ(root->modalViewController(), nullptr);
}

}  // namespace
