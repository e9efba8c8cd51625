/*
 * Tests the application singleton through its driver methods. Lifecycle and push-notification
 * drivers must reach both the delegate and the notification center. Opened URLs are gated by the
 * reader's tap and kept in a bounded window. The tests also cover status bar geometry, window
 * ordering and the network activity indicator's change log. An AppLog delegate turns each callback
 * into a string so a test can compare whole sequences.
 */
#include "platform/ui/application.h"

#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

class AppLog : public ApplicationDelegate {
public:
    void applicationDidFinishLaunching(Application&) override { events.push_back("launched"); }
    void applicationDidBecomeActive(Application&) override { events.push_back("active"); }
    void applicationWillResignActive(Application&) override { events.push_back("resign"); }
    void applicationWillTerminate(Application&) override { events.push_back("terminate"); }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application&, const Data& token) override {
        events.push_back("token " + std::to_string(token.size()));
    }
    void applicationDidFailToRegisterForRemoteNotificationsWithError(Application&, const Error& e) override {
        events.push_back("failed " + e.domain);
    }
    void applicationDidReceiveRemoteNotification(Application&, const Value& info) override {
        events.push_back("push " + info["aps"]["alert"].stringValue());
    }
    std::vector<std::string> events;
};

using ApplicationTest = UITest;

TEST_F(ApplicationTest, LifecycleDriversReachTheDelegateAndTheNotificationCenter) {
    auto app = Application::sharedApplication();
    auto log = std::make_shared<AppLog>();
    app->setDelegate(log);
    std::vector<std::string> posted;
    auto observer = std::make_shared<int>(0);
    // An empty name with the app as sender collects every notification the app posts, as the four
    // names expected below show.
    NotificationCenter::defaultCenter().addObserver(observer, "", app.get(),
                                                    [&](const Notification& n) { posted.push_back(n.name); });
    // A launch reaches the delegate as both launched and active.
    app->launch();
    app->resignActive();
    app->terminate();
    EXPECT_EQ(log->events, (std::vector<std::string>{"launched", "active", "resign", "terminate"}));
    EXPECT_EQ(posted, (std::vector<std::string>{kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
                                                kApplicationWillResignActiveNotification, kApplicationWillTerminateNotification}));
    // The observer is removed because the posted vector captured by reference dies with this test.
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

TEST_F(ApplicationTest, LaunchRemovesTheLeftoversOfAKilledRunsAtomicWrites) {
    testing::TempHome home;
    // The two names differ only in their suffix. A launch deletes the first and keeps the second,
    // so it does not remove every dot-prefixed file.
    std::string leftover = joinPath(Sandbox::cachesDirectory(), ".records.Ab12Cd");
    std::string kept = joinPath(Sandbox::cachesDirectory(), ".records.abc");
    ASSERT_TRUE(writeFileAtomically(leftover, "half"));
    ASSERT_TRUE(writeFileAtomically(kept, "mine"));
    Application::sharedApplication()->launch();
    EXPECT_FALSE(fileExists(leftover));
    EXPECT_TRUE(fileExists(kept));
}

TEST_F(ApplicationTest, PushRegistrationIsRecordedAndAnsweredByTheDrivers) {
    auto app = Application::sharedApplication();
    auto log = std::make_shared<AppLog>();
    app->setDelegate(log);
    // The three types together are recorded as the single mask 7.
    app->registerForRemoteNotificationTypes(kRemoteNotificationTypeBadge | kRemoteNotificationTypeSound | kRemoteNotificationTypeAlert);
    EXPECT_EQ(app->remoteNotificationRegistrations(), (std::vector<unsigned>{7}));
    app->deliverDeviceToken(Data(32, 0xAB));
    app->deliverRegistrationFailure(Error("PushServiceErrorDomain", 3010));
    auto payload = Value::dictionary({{"aps", Value::dictionary({{"alert", "Hello"}})}});
    app->deliverRemoteNotification(payload);
    EXPECT_EQ(log->events, (std::vector<std::string>{"token 32", "failed PushServiceErrorDomain", "push Hello"}));
    EXPECT_EQ(app->enabledRemoteNotificationTypes(), 7u);
}

TEST_F(ApplicationTest, OpenURLAnswersFromTheSchemeTableAndRecords) {
    auto app = Application::sharedApplication();
    EXPECT_TRUE(app->openURLFromOwnControl("http://example.org/story"));
    EXPECT_FALSE(app->openURLFromOwnControl("fb://profile"));
    app->setCanOpenScheme("fb", true);
    // The scheme is matched without regard to case, and a string with no scheme cannot be opened.
    EXPECT_TRUE(app->canOpenURL("FB://profile"));
    EXPECT_FALSE(app->canOpenURL("no scheme"));
    EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"http://example.org/story", "fb://profile"}));
}

// A long run opens without end (a link a tap, over hours): the last few are kept.
TEST_F(ApplicationTest, OpenedURLsAreKeptAsARecentWindow) {
    auto app = Application::sharedApplication();
    // Each URL carries 64 KiB of padding, so a thousand of them go past the byte limit long before
    // they reach the count limit.
    for (int i = 0; i < 1000; ++i) app->openURLFromOwnControl("tel:" + std::to_string(i) + std::string(64 << 10, '5'));
    EXPECT_EQ(app->openedURLCount(), 1000u);
    // This is a reference, so the checks below see the window after each later open.
    const auto& kept = app->openedURLs();
    ASSERT_FALSE(kept.empty());
    EXPECT_LE(kept.size(), Application::kOpenedURLsKept);
    std::size_t bytes = 0;
    for (const auto& url : kept) bytes += url.size();
    EXPECT_LE(bytes, Application::kOpenedURLBytesKept);
    EXPECT_TRUE(kept.back().starts_with("tel:999"));
    // One larger than the window is kept alone.
    app->openURLFromOwnControl("tel:" + std::string(2 << 20, '1'));
    EXPECT_EQ(kept.size(), 1u);
    app->openURLFromOwnControl("tel:1");
    EXPECT_EQ(kept.back(), "tel:1");
}

// Leaving the app takes the activation of the reader's tap: one opening a tap, while it lives,
// and none without one, whichever road asks.
TEST_F(ApplicationTest, OpenURLTakesTheReadersTapOnce) {
    testing::ManualClock clock;
    auto app = Application::sharedApplication();
    testing::LogCapture log;
    // Without a tap, the open is refused and a log line records the URL.
    EXPECT_FALSE(app->openURL("tel:1"));
    EXPECT_TRUE(log.contains("without the reader's tap: tel:1"));
    {
        ReaderTap tap;
        EXPECT_TRUE(app->openURL("tel:2"));
        // A tap allows one open: the second one in the same tap is refused, and a nested tap does
        // not restore it.
        EXPECT_FALSE(app->openURL("tel:3"));
        ReaderTap inner;  // the same finger
        EXPECT_FALSE(app->openURL("tel:4"));
    }
    {
        ReaderTap tap;
        // A tap allows nothing once kSeconds has passed.
        clock.advance(ReaderActivation::kSeconds + 0.5);
        EXPECT_FALSE(app->openURL("tel:5"));
    }
    {
        ReaderTap tap;
        // Inside a Scope made with null, the tap does not allow an open.
        ReaderActivation::Scope pageScript(nullptr);
        EXPECT_FALSE(app->openURL("tel:6"));
    }
    {
        ReaderTap tap;
        EXPECT_FALSE(app->openURL("fb://profile"));  // asked, though nothing opens it: the tap stays
        EXPECT_TRUE(app->openURL("tel:7"));
        EXPECT_FALSE(app->openURL("tel:8"));
    }
    EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"tel:2", "fb://profile", "tel:7"}));
}

TEST_F(ApplicationTest, StatusBarDecidesTheApplicationFrame) {
    auto app = Application::sharedApplication();
    // The status bar takes the top 20 points of the 320 by 480 screen. Hiding it gives the
    // application the full screen.
    EXPECT_EQ(Screen::applicationFrame(), (Rect{0, 20, 320, 460}));
    EXPECT_EQ(app->statusBarFrame(), (Rect{0, 0, 320, 20}));
    app->setStatusBarHidden(true);
    EXPECT_EQ(Screen::applicationFrame(), (Rect{0, 0, 320, 480}));
    EXPECT_TRUE(app->statusBarFrame().isEmpty());
}

TEST_F(ApplicationTest, KeyWindowAndVisibleWindows) {
    auto app = Application::sharedApplication();
    auto main = std::make_shared<Window>();
    auto overlay = std::make_shared<Window>();
    overlay->setWindowLevel(kWindowLevelAlert);
    EXPECT_TRUE(app->windows().empty());
    overlay->makeKeyAndVisible();
    main->makeKeyAndVisible();
    // Windows are listed with the alert-level overlay after main, although it was shown first.
    // Hiding main leaves no key window, because the overlay does not take over.
    EXPECT_EQ(app->windows(), (std::vector<std::shared_ptr<Window>>{main, overlay}));
    EXPECT_TRUE(main->isKeyWindow());
    main->setHidden(true);
    EXPECT_EQ(app->keyWindow(), nullptr);
    EXPECT_EQ(app->windows().size(), 1u);
}

TEST_F(ApplicationTest, NetworkActivityIndicatorChangesAreRecorded) {
    auto app = Application::sharedApplication();
    app->setNetworkActivityIndicatorVisible(true);
    app->setNetworkActivityIndicatorVisible(true);
    app->setNetworkActivityIndicatorVisible(false);
    app->setNetworkActivityIndicatorVisible(false);
    app->setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(app->isNetworkActivityIndicatorVisible());
    // Repeated values are not recorded: five calls give three changes.
    EXPECT_EQ(app->networkActivityIndicatorChanges(), (std::vector<bool>{true, false, true}));
}

}  // namespace
}  // namespace platform
