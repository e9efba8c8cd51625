// The pull-to-refresh header (statuses, last-update stamp, arrow, spinner) and the
// progress bar's initial state.
#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/network_reachability.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/view_animation.h"
#include "src/app/views/progress_bar_view.h"
#include "src/app/views/refresh_table_header_view.h"
#include "tests/src/app/app_test.h"

namespace {

using platform::NetworkReachability;

// The fixture clears what a test may leave behind: open alerts, the simulated network and the
// recorded animations. It does this before the app test's own teardown runs.
class RefreshHeaderTest : public app_test::AppTest {
protected:
    void TearDown() override {
        // Each visible alert is dismissed with its first button so none stays on screen into the
        // next test.
        for (const auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
        // Tests switch the network offline, so WiFi is restored here to start the next test
        // online.
        NetworkReachability::setNetwork(NetworkReachability::Network::WiFi);
        platform::testing::clearRecordedAnimations();
        AppTest::TearDown();
    }
    std::shared_ptr<RefreshTableHeaderView> header() {
        // The header is 367 points high and placed at y = -367, so its bottom edge lies at y = 0.
        return std::make_shared<RefreshTableHeaderView>(platform::Rect(0, -367, 320, 367));
    }
};

// Each list shows its own last completed refresh, or none, across launches; the one text
// earlier versions kept for every list is shown under none.
TEST_F(RefreshHeaderTest, EachListShowsItsOwnLastUpdateOrNone) {
    // The manual clock fixes the time so that label texts can be compared exactly; 13:05 shows as
    // 01:05:PM in the 12-hour label below.
    platform::testing::ManualClock clock(1767225600.0 + 13 * 3600 + 5 * 60);  // 2026-01-01 13:05 UTC
    auto defaults = platform::UserDefaults::standardUserDefaults();
    // The old shared text is stored under the single global key. The header must not show it for
    // any list, and must drop it once a list is stamped.
    defaults->setObjectForKey(platform::Value("Last Updated: 12/31/2025 08:00:AM"), RefreshTableHeaderView::kLastRefreshKey);
    auto news = header();
    EXPECT_EQ(news->lastUpdatedLabel()->text(), "") << "no list named yet";
    news->showLastUpdateOf("News");
    EXPECT_EQ(news->lastUpdatedLabel()->text(), "") << "no refresh of this list has completed";
    EXPECT_EQ(news->currentStatus(), kRefreshStatusPull);
    EXPECT_EQ(news->statusLabel()->text(), "Pull down to refresh...");
    EXPECT_FALSE(news->isFlipped());

    // setCurrentDate stamps the named list with the clock's current time and shows that time on
    // this header at once.
    news->setCurrentDate("News");
    EXPECT_EQ(news->lastUpdatedLabel()->text(), "Last Updated: 01/01/2026 01:05:PM");
    EXPECT_TRUE(defaults->objectForKey(RefreshTableHeaderView::kLastRefreshKey).isNull())
        << "the shared text of earlier versions is gone";
    auto world = header();
    world->showLastUpdateOf("World");
    EXPECT_EQ(world->lastUpdatedLabel()->text(), "") << "another list's refresh is not this one's";

    // One hour later and after a relaunch, World is stamped at 14:05 while News keeps its 13:05
    // stamp, read back from storage.
    clock.advance(3600);
    home.relaunch();
    world = header();
    world->setCurrentDate("World");
    news = header();
    news->showLastUpdateOf("News");
    EXPECT_EQ(news->lastUpdatedLabel()->text(), "Last Updated: 01/01/2026 01:05:PM");
    world->showLastUpdateOf("World");
    EXPECT_EQ(world->lastUpdatedLabel()->text(), "Last Updated: 01/01/2026 02:05:PM");

    // Lists come with feeds: the least recently refreshed go past the bound.
    for (std::size_t i = 0; i < RefreshTableHeaderView::kListsStamped - 1; ++i) {
        // The sub-feeds are stamped a minute apart. News, World and kListsStamped - 1 sub-feeds
        // make one list more than the bound, so News, the least recently stamped, is dropped.
        clock.advance(60);
        header()->setCurrentDate("Sub-feed " + std::to_string(i));
    }
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults()->dictionaryForKey(RefreshTableHeaderView::kLastRefreshOfListKey).count(),
              RefreshTableHeaderView::kListsStamped);
    news->showLastUpdateOf("News");
    EXPECT_EQ(news->lastUpdatedLabel()->text(), "") << "the oldest went";
    world->showLastUpdateOf("World");
    EXPECT_EQ(world->lastUpdatedLabel()->text(), "Last Updated: 01/01/2026 02:05:PM");
}

// A refresh that failed says why where the header would ask to pull, until the next starts;
// the reader's own gestures and the network's absence still say what they say.
TEST_F(RefreshHeaderTest, AFailedRefreshSaysWhyUntilTheNextStarts) {
    auto h = header();
    // The failure text takes the place of the pull prompt, while the status itself stays Pull.
    h->showRefreshFailure("the feed server answered 500");
    EXPECT_EQ(h->currentStatus(), kRefreshStatusPull);
    EXPECT_EQ(h->statusLabel()->text(), "Not updated: the feed server answered 500");
    // The steps run in order on one header. Release and offline show their own texts but keep the
    // failure, which comes back on the next online Pull. Only Loading clears it, and after that
    // Pull shows the plain prompt.
    const struct {
        int status;
        bool online;
        const char* text;
    } steps[] = {
        {kRefreshStatusPull, true, "Not updated: the feed server answered 500"},
        {kRefreshStatusRelease, true, "Release to refresh..."},
        {kRefreshStatusPull, false, "No Network Connection"},
        {kRefreshStatusPull, true, "Not updated: the feed server answered 500"},
        {kRefreshStatusLoading, true, "Loading..."},
        {kRefreshStatusPull, true, "Pull down to refresh..."},
    };
    for (const auto& step : steps) {
        NetworkReachability::setNetwork(step.online ? NetworkReachability::Network::WiFi
                                                    : NetworkReachability::Network::Offline);
        h->setStatus(step.status);
        EXPECT_EQ(h->statusLabel()->text(), step.text) << step.status << " online " << step.online;
    }
}

// Online, statuses 0 to 3 each have their own text. Offline, statuses 0, 1 and 2 are all turned
// into 3 with the no-network text.
TEST_F(RefreshHeaderTest, StatusTextsOnlineAndOffline) {
    struct Case {
        int status;
        bool online;
        int kept;
        const char* text;
    } cases[] = {
        {0, true, 0, "Release to refresh..."},   {1, true, 1, "Pull down to refresh..."},
        {2, true, 2, "Loading..."},              {3, true, 3, "No Network Connection"},
        {7, true, 7, "Loading..."},  // out of range: kept, the text stays as it was
        {0, false, 3, "No Network Connection"},  {1, false, 3, "No Network Connection"},
        {2, false, 3, "No Network Connection"},
    };
    auto h = header();
    for (const auto& c : cases) {
        NetworkReachability::setNetwork(c.online ? NetworkReachability::Network::WiFi
                                                 : NetworkReachability::Network::Offline);
        // Setting Loading first gives the out-of-range case a known text to keep.
        if (c.status == 7) h->setStatus(2);
        h->setStatus(c.status);
        EXPECT_EQ(h->currentStatus(), c.kept) << c.status << " online " << c.online;
        EXPECT_EQ(h->statusLabel()->text(), c.text) << c.status << " online " << c.online;
    }
}

TEST_F(RefreshHeaderTest, TwoFlipsBringTheArrowBack) {
    auto h = header();
    auto start = h->arrowImage()->transform();
    // transform().a is the cosine of the arrow's rotation: -1 for a half turn, 1 for no turn.
    EXPECT_NEAR(start.a, -1, 1e-9) << "a new arrow points down (turned by pi)";
    h->flipImageAnimated(true);
    EXPECT_TRUE(h->isFlipped());
    EXPECT_NEAR(h->arrowImage()->transform().a, 1, 1e-9) << "pointing up";
    auto animations = platform::testing::recordedAnimations();
    ASSERT_FALSE(animations.empty());
    EXPECT_DOUBLE_EQ(animations.back()->duration, 0.18);
    // Unflipping restores both a and b of the starting transform, so the arrow returns to the same
    // half turn.
    h->flipImageAnimated(false);
    EXPECT_FALSE(h->isFlipped());
    EXPECT_NEAR(h->arrowImage()->transform().a, start.a, 1e-9);
    EXPECT_NEAR(h->arrowImage()->transform().b, start.b, 1e-9);
    // The flip back is recorded with duration 0, so only the turn away from the start is animated,
    // over 0.18 seconds.
    EXPECT_DOUBLE_EQ(platform::testing::recordedAnimations().back()->duration, 0);
}

TEST_F(RefreshHeaderTest, SpinnerReplacesTheArrowWhileLoading) {
    auto h = header();
    // Starting the spinner also hides the arrow and sets the header to Loading. Each toggle
    // switches the spinner, and the arrow shows again while it is stopped.
    h->animateActivityView(true);
    EXPECT_TRUE(h->activityView()->isAnimating());
    EXPECT_TRUE(h->arrowImage()->isHidden());
    EXPECT_EQ(h->currentStatus(), kRefreshStatusLoading);
    h->toggleActivityView();
    EXPECT_FALSE(h->activityView()->isAnimating());
    EXPECT_FALSE(h->arrowImage()->isHidden());
    h->toggleActivityView();
    EXPECT_TRUE(h->activityView()->isAnimating());
}

// The progress bar needs no app fixture. It starts hidden, with no feed started.
TEST(ProgressBarView, StartsHiddenWithItsLabelAndBarPlaced) {
    ProgressBarView bar(platform::Rect(0, 318, 320, 49));
    EXPECT_TRUE(bar.isHidden());
    EXPECT_FALSE(bar.feedStarted());
    EXPECT_EQ(bar.dataLabel()->text(), "Downloading...");
    // Within the 320-point bar the label is centred: (320 - 170) / 2 = 75. The progress view is
    // centred the same way, (320 - 220) / 2 = 50, below the label.
    EXPECT_EQ(bar.dataLabel()->frame(), platform::Rect(75, 4.5, 170, 20));
    EXPECT_EQ(bar.progressView()->frame(), platform::Rect(50, 29.5, 220, 20));
    EXPECT_EQ(bar.clearView()->frame(), platform::Rect(0, 0, 320, 49));
    EXPECT_DOUBLE_EQ(bar.clearView()->alpha(), 0.8);
}

}  // namespace
