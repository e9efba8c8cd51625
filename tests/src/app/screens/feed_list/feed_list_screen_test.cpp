// Feed list screens on a launched application: the archive at once, the first refresh
// online (header, progress bar, merge, archive, counts), offline behaviour, pull to
// refresh, tabs in the user's order, the progress arithmetic, and late or failed downloads.
#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/describe.h"
#include "platform/ui/tab_bar_item.h"
#include "src/app/views/refresh_table_header_view.h"
#include "tests/src/app/screens/feed_list/feed_list_test_support.h"
#include "tests/support/net/piecemeal_server.h"

namespace feed_list_test {
namespace {

using testsupport::HTTPServerResponse;

// Gives the standard user defaults, where the app keeps story counts, download sizes and refresh
// stamps. The tests read and seed them here.
std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }

// Three stories. The byte length of this text is what the app stores as the feed's total size
// after it has been downloaded.
const std::string kThreeStories = rss(item("n1", "First story") + item("n2", "Second story") + item("n3", "Third story"));

TEST_F(FeedListTest, OfflineTheArchiveShowsAtOnceAndTheAlertComesOncePerRun) {
    archive("News", {app_test::makeEntry("a"), app_test::makeEntry("b")});
    configure({feedModule("News", server.url("/news.xml")), feedModule("World", server.url("/world.xml"))});
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    launch();
    auto news = listOf(0);
    EXPECT_EQ(guidsOf(news->feed()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(news->tableView()->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(news->progressBarView()->isHidden());
    EXPECT_FALSE(news->reloading());
    // The offline launch shows exactly one network alert.
    EXPECT_EQ(networkAlerts(), 1u);

    // Switching tabs and then pulling offline are two more chances to alert. The check after them
    // proves that neither one shows a second alert.
    tabs()->tapTabAtIndex(1);
    tabs()->tapTabAtIndex(0);
    news->tableView()->dragToContentOffset({0, -70});
    news->tableView()->releaseDrag();
    EXPECT_EQ(networkAlerts(), 1u) << "one alert for the whole run";
    // The predicate never holds, so the loop runs for the whole 0.2 s, which gives any stray
    // request time to arrive before the count is read.
    main.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(news->tableView()->numberOfRowsInSection(0), 2);
}

TEST_F(FeedListTest, FirstAppearanceOnlineRefreshesMergesArchivesAndKeepsTheCounts) {
    server.route("/news.xml", HTTPServerResponse::text(200, kThreeStories, "application/rss+xml"));
    archive("News", {app_test::makeEntry("old")});
    configure({feedModule("News", server.url("/news.xml"))});
    launch();
    auto news = listOf(0);

    // At once: the archived entry, the spinning header and the progress bar.
    EXPECT_EQ(news->tableView()->numberOfRowsInSection(0), 1);
    // While the first refresh is running, the header spins, the progress bar shows
    // "Downloading...", and the table is inset by kRefreshInset so the header stays visible.
    EXPECT_TRUE(news->reloading());
    EXPECT_EQ(news->refreshHeaderView()->currentStatus(), kRefreshStatusLoading);
    EXPECT_TRUE(news->refreshHeaderView()->activityView()->isAnimating());
    EXPECT_FALSE(news->progressBarView()->isHidden());
    EXPECT_EQ(news->progressBarView()->dataLabel()->text(), "Downloading...");
    EXPECT_EQ(news->tableView()->contentInset().top, FeedViewController::kRefreshInset);
    EXPECT_TRUE(platform::Application::sharedApplication()->isNetworkActivityIndicatorVisible());

    ASSERT_TRUE(refreshed(news));
    // The new entries come first, in feed order, followed by the archived entry that is missing
    // from the new feed.
    EXPECT_EQ(guidsOf(news->feed()), (std::vector<std::string>{"n1", "n2", "n3", "old"}));
    EXPECT_EQ(news->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("News")), (std::vector<std::string>{"n1", "n2", "n3", "old"}));
    // Counts are stored as strings under a key that ends in the list's tab index. Here "4" is the
    // number of entries after the merge.
    EXPECT_EQ(defaults()->stringForKey("numStoriesKey_0"), "4");
    // The downloaded byte count is stored as text in %f form, so a 300-byte reply is kept as
    // "300.000000".
    EXPECT_EQ(defaults()->stringForKey("feedTotalKey_0"), platform::format("%f", double(kThreeStories.size())));
    // Refresh stamps are kept in one dictionary, keyed by the list's title.
    EXPECT_TRUE(defaults()->dictionaryForKey(RefreshTableHeaderView::kLastRefreshOfListKey).contains("News"));
    EXPECT_NE(news->refreshHeaderView()->lastUpdatedLabel()->text(), "");
    EXPECT_EQ(news->refreshHeaderView()->currentStatus(), kRefreshStatusPull);
    EXPECT_FALSE(news->refreshHeaderView()->activityView()->isAnimating());
    EXPECT_TRUE(news->progressBarView()->isHidden());
    // The bar is hidden but still reads 1. A later download starts again from its own first
    // report.
    EXPECT_DOUBLE_EQ(news->progressBarView()->progressView()->progress(), 1);
    EXPECT_EQ(news->tableView()->contentInset().top, 0);
    EXPECT_FALSE(platform::Application::sharedApplication()->isNetworkActivityIndicatorVisible());
    EXPECT_EQ(server.requestCount(), 1u);

    std::string screen = platform::describe(running.window);
    EXPECT_NE(screen.find("text=\"Second story\""), std::string::npos) << screen;
    // Each row shows the title and also a second label reading "About " followed by the title.
    EXPECT_NE(screen.find("text=\"About Second story\""), std::string::npos) << screen;
}

TEST_F(FeedListTest, ComingBackDoesNotRefreshAgainButPullingDoes) {
    server.route("/news.xml", HTTPServerResponse::text(200, kThreeStories, "application/rss+xml"));
    server.route("/world.xml", HTTPServerResponse::text(200, rss(item("w1", "Abroad")), "application/rss+xml"));
    configure({feedModule("News", server.url("/news.xml")), feedModule("World", server.url("/world.xml"))});
    launch();
    auto news = listOf(0);
    ASSERT_TRUE(refreshed(news));
    tabs()->tapTabAtIndex(1);
    ASSERT_TRUE(refreshed(listOf(1)));
    // The News list lets go of its feed once another tab is shown. On return it reads the archive
    // again (three rows) and does not download.
    EXPECT_FALSE(news->feed()) << "a list off screen lets its feed go";
    tabs()->tapTabAtIndex(0);
    EXPECT_EQ(news->tableView()->numberOfRowsInSection(0), 3) << "read back from the archive";
    main.runUntil([] { return false; }, 0.2);
    // Two requests, one per tab: coming back added none.
    EXPECT_EQ(server.requestCount(), 2u);

    // Pulled past 65 points: the arrow turns, "Release to refresh...", and letting go downloads.
    news->tableView()->dragToContentOffset({0, -30});
    // At 30 points the header still says pull and the arrow stays unturned.
    EXPECT_EQ(news->refreshHeaderView()->currentStatus(), kRefreshStatusPull);
    EXPECT_FALSE(news->refreshHeaderView()->isFlipped());
    news->tableView()->dragToContentOffset({0, -70});
    EXPECT_EQ(news->refreshHeaderView()->currentStatus(), kRefreshStatusRelease);
    EXPECT_TRUE(news->refreshHeaderView()->isFlipped());
    news->tableView()->releaseDrag();
    EXPECT_TRUE(news->reloading());
    EXPECT_EQ(news->refreshHeaderView()->currentStatus(), kRefreshStatusLoading);
    // After release, the table is held at -kRefreshInset so the spinning header stays on screen
    // during the download.
    EXPECT_EQ(news->tableView()->contentOffset().y, -FeedViewController::kRefreshInset);
    ASSERT_TRUE(refreshed(news));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].method, "GET");
    // The third request is the pull's own GET of the News feed.
    EXPECT_EQ(requests[2].path, "/news.xml");
    EXPECT_FALSE(news->refreshHeaderView()->isFlipped());
}

TEST_F(FeedListTest, EachScreenKeepsItsOwnModuleInTheUsersTabOrder) {
    server.route("/news.xml", HTTPServerResponse::text(200, kThreeStories, "application/rss+xml"));
    server.route("/world.xml", HTTPServerResponse::text(200, rss(item("w1", "Abroad")), "application/rss+xml"));
    configure({feedModule("News", server.url("/news.xml")), feedModule("World", server.url("/world.xml"))});
    // Maps each title to its tab position, so World is shown first and News second.
    defaults()->setObjectForKey(Value::dictionary({{"News", 1}, {"World", 0}}), "tabBarItemOrder");
    launch();
    auto world = listOf(0);
    // World is shown at tab 0 but keeps index 1, its place in the configuration. The counts below
    // are keyed by that index: _1 holds World's single story and _0 holds News's three.
    EXPECT_EQ(world->tabBarIndex(), 1);
    ASSERT_TRUE(refreshed(world));
    tabs()->tapTabAtIndex(1);
    auto news = listOf(1);
    ASSERT_TRUE(refreshed(news));
    EXPECT_EQ(defaults()->stringForKey("numStoriesKey_1"), "1");
    EXPECT_EQ(defaults()->stringForKey("numStoriesKey_0"), "3");
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("World")), (std::vector<std::string>{"w1"}));
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("News")), (std::vector<std::string>{"n1", "n2", "n3"}));
}

TEST_F(FeedListTest, PullingOfflineShowsNoNetworkAndSpringsBackAfterASecond) {
    // The manual clock lets the test move time by hand, so the one-second spring-back is checked
    // without waiting.
    platform::testing::ManualClock clock;
    archive("News", {app_test::makeEntry("a")});
    configure({feedModule("News", server.url("/news.xml"))});
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    launch();
    auto news = listOf(0);
    auto table = news->tableView();
    table->dragToContentOffset({0, -70});
    // Offline, the pull shows "No Network Connection" instead of "Release to refresh".
    EXPECT_EQ(news->refreshHeaderView()->currentStatus(), kRefreshStatusNoNetwork);
    EXPECT_EQ(news->refreshHeaderView()->statusLabel()->text(), "No Network Connection");
    table->releaseDrag();
    EXPECT_FALSE(news->reloading());
    // Takes a copy of the stamps before time moves, so the later check can prove that the offline
    // pull added none.
    auto stamps = defaults()->objectForKey(RefreshTableHeaderView::kLastRefreshOfListKey);
    clock.advance(1.0);
    EXPECT_EQ(news->refreshHeaderView()->currentStatus(), kRefreshStatusNoNetwork);
    // After one second the inset is back to 0, while the header still shows the no-network status.
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(defaults()->objectForKey(RefreshTableHeaderView::kLastRefreshOfListKey), stamps) << "no new stamp offline";
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FeedListTest, AFailedDownloadKeepsTheFeedAndResetsHeaderAndBar) {
    server.route("/news.xml", HTTPServerResponse::text(500, "<h1>down</h1>", "text/html"));
    archive("News", {app_test::makeEntry("a")});
    configure({feedModule("News", server.url("/news.xml"))});
    platform::testing::LogCapture log;
    launch();
    auto news = listOf(0);
    // Waits up to 20 s for the failed refresh to end. runUntil returns false if reloading never
    // stops.
    ASSERT_TRUE(main.runUntil([&] { return !news->reloading(); }, 20));
    EXPECT_TRUE(log.contains("parser ended with error"));
    // A refresh that ended in an error does not count as the on-load refresh, and the archived
    // entry stays on screen.
    EXPECT_FALSE(news->didOnloadRefresh());
    EXPECT_EQ(guidsOf(news->feed()), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(news->progressBarView()->isHidden());
    EXPECT_EQ(news->refreshHeaderView()->currentStatus(), kRefreshStatusPull);
    EXPECT_EQ(news->tableView()->contentInset().top, 0);
}

// ---- the last-update stamp: moved by a refresh that completed, by nothing else

struct RefreshOutcome {
    // Names the case in test names and in gtest's output, through PrintTo and the name generator
    // below.
    const char* name;
    int status;  // 0: the server never answers; -1: nothing listens
    const char* body;  // null: a feed of three stories
    const char* contentType;
    const char* said;  // the header's status line once it ended
};

// gtest prints a parameter through a PrintTo found beside its type, so failures show the outcome's
// name instead of the struct's raw bytes.
void PrintTo(const RefreshOutcome& outcome, std::ostream* out) { *out << outcome.name; }

// Each outcome on a fresh home (no stamp yet) and on one refreshed before.
class FeedListStampTest : public FeedListTest, public ::testing::WithParamInterface<std::tuple<RefreshOutcome, bool>> {};

TEST_P(FeedListStampTest, AFailedRefreshLeavesTheStampAsItWasAndACompletedOneMovesIt) {
    // freshHome means that no stamp was saved before launch.
    const auto& [c, freshHome] = GetParam();
    platform::testing::ManualClock clock(1767225600.0 + 9 * 3600);  // 2026-01-01 09:00 UTC
    // A server that accepts the request and then never replies. It is used only for the case with
    // status 0.
    testsupport::PiecemealServer silent;
    std::string address = server.url("/news.xml");
    if (c.status > 0)
        server.route("/news.xml", HTTPServerResponse::text(c.status, c.body ? c.body : kThreeStories, c.contentType));
    if (c.status == 0) address = silent.url("/news.xml");
    if (c.status < 0) address = "http://127.0.0.1:1/news.xml";
    // Only the case without a body downloads the three-story feed. Every other case ends without a
    // feed.
    const bool completes = !c.body;

    // The label's text for the stamp seeded below: month/day/year, then hour:minute with AM or PM
    // after a colon.
    const std::string before = "Last Updated: 12/31/2025 08:00:AM";
    const Value earlier = Value::dictionary({{"News", Value(1767168000.0)}});  // 2025-12-31 08:00 UTC
    // Only a home that was refreshed before gets the earlier stamp. A fresh home has no stamp key
    // at all.
    if (!freshHome) defaults()->setObjectForKey(earlier, RefreshTableHeaderView::kLastRefreshOfListKey);
    archive("News", {app_test::makeEntry("a")});
    configure({feedModule("News", address)});
    launch();
    auto news = listOf(0);
    ASSERT_TRUE(news->reloading());
    if (c.status == 0) {
        // The silent server must first receive the request, so that the parser is waiting. Then
        // moving the clock by the inactivity timeout makes the parser give up.
        ASSERT_TRUE(silent.waitForRequests(1));
        clock.advance(FeedParser::kInactivityTimeout);
    }
    ASSERT_TRUE(main.runUntil([&] { return !news->reloading(); }, 20));
    EXPECT_EQ(news->didOnloadRefresh(), completes);

    const std::string shown = news->refreshHeaderView()->lastUpdatedLabel()->text();
    const Value saved = defaults()->objectForKey(RefreshTableHeaderView::kLastRefreshOfListKey);
    if (completes) {
        EXPECT_EQ(shown, "Last Updated: 01/01/2026 09:00:AM");
        // A completed refresh stores the clock's current time, in seconds as a double, under the
        // list's title.
        EXPECT_EQ(saved["News"].doubleValue(), platform::Clock::now());
    } else {
        // A failed refresh leaves the label and the stored dictionary exactly as they were: empty
        // and absent on a fresh home, the earlier stamp otherwise.
        EXPECT_EQ(shown, freshHome ? "" : before);
        EXPECT_EQ(saved, freshHome ? Value() : earlier);
    }
    // What the log says is said in the header too, where the pulled list shows it.
    EXPECT_EQ(news->refreshHeaderView()->statusLabel()->text(), c.said);
}

// Seven outcomes combined with the two freshHome values give fourteen tests.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, FeedListStampTest,
    ::testing::Combine(
        ::testing::Values(
            RefreshOutcome{"ServerError", 500, "<h1>down</h1>", "text/html", "Not updated: the feed server answered 500"},
            RefreshOutcome{"Garbage", 200, "\x01\x02 not a feed at all \xff", "application/rss+xml",
                           "Not updated: the reply is not a feed"},
            RefreshOutcome{"LoginPage", 200,
                           "<!DOCTYPE html><html><head><title>Sign in</title></head><body><form action=\"/login\" "
                           "method=\"post\"><input name=\"user\"><input type=\"password\" name=\"pass\"><br>"
                           "<button>Sign in</button></form></body></html>",
                           "text/html", "Not updated: a web page came, not a feed"},
            RefreshOutcome{"EmptyReply", 200, "", "application/rss+xml", "Not updated: the reply is not a feed"},
            RefreshOutcome{"Silence", 0, "", "", "Not updated: no answer from the feed server in 20 s"},
            RefreshOutcome{"ClosedPort", -1, "", "", "Not updated: no connection to the feed server"},
            RefreshOutcome{"Completed", 200, nullptr, "application/rss+xml", "Pull down to refresh..."}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<RefreshOutcome, bool>>& info) {
        // Produces names such as "ServerError" and "ServerErrorOnAFreshHome".
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "OnAFreshHome" : "");
    });

// Two tabs: the one whose feed never loaded shows no time, not the other's, and after a
// relaunch each shows its own refresh, not the latest of any.
TEST_F(FeedListTest, EachTabShowsItsOwnLastUpdate) {
    platform::testing::ManualClock clock(1767225600.0 + 9 * 3600);  // 2026-01-01 09:00 UTC
    // News and Sport complete while World fails. The clock is moved one hour between News and
    // World, so Sport's stamp is an hour later than News's.
    server.route("/news.xml", HTTPServerResponse::text(200, kThreeStories, "application/rss+xml"));
    server.route("/world.xml", HTTPServerResponse::text(500, "<h1>down</h1>", "text/html"));
    server.route("/sport.xml", HTTPServerResponse::text(200, rss(item("s1", "Match")), "application/rss+xml"));
    configure({feedModule("News", server.url("/news.xml")), feedModule("World", server.url("/world.xml")),
               feedModule("Sport", server.url("/sport.xml"))});
    launch();
    ASSERT_TRUE(refreshed(listOf(0)));
    clock.advance(3600);
    tabs()->tapTabAtIndex(1);
    auto world = listOf(1);
    ASSERT_TRUE(main.runUntil([&] { return !world->reloading(); }, 20));
    // World never loaded, so its label stays empty instead of showing News's time.
    EXPECT_EQ(world->refreshHeaderView()->lastUpdatedLabel()->text(), "");
    tabs()->tapTabAtIndex(2);
    ASSERT_TRUE(refreshed(listOf(2)));

    // Ends the run and relaunches on the same home, so the stamps saved in user defaults carry
    // over.
    running.application->terminate();
    running = {};
    home.relaunch();
    launch();
    const struct {
        std::size_t tab;
        const char* shown;
    } tabsShown[] = {{0, "Last Updated: 01/01/2026 09:00:AM"}, {1, ""}, {2, "Last Updated: 01/01/2026 10:00:AM"}};
    // Each tab in turn shows its own stored time. World stays empty, and News keeps the earlier
    // hour even though Sport refreshed later.
    for (const auto& t : tabsShown) {
        tabs()->tapTabAtIndex(t.tab);
        EXPECT_EQ(listOf(t.tab)->refreshHeaderView()->lastUpdatedLabel()->text(), t.shown) << t.tab;
    }
}

// ---- the progress arithmetic, called as the download calls it

class FeedProgressTest : public FeedListTest {
protected:
    // Builds a screen directly, without a launch, at tab index 2, so its keys end in "_2". Loading
    // its view creates the progress bar. The parser has no delegate, so the tests call the
    // screen's callbacks themselves.
    void SetUp() override {
        screen = std::make_shared<FeedTableViewController>("http://127.0.0.1:1/news.xml", "News");
        screen->setTabBarIndex(2);
        screen->view();
        parser = FeedParser::createWithURLId("http://127.0.0.1:1/news.xml", std::weak_ptr<FeedParserDelegate>());
    }
    double progress() const { return screen->progressBarView()->progressView()->progress(); }
    // Mimics one progress report from the download: the bytes done so far, then the loading
    // callback.
    void loaded(float done) {
        parser->setFeedDone(done);
        screen->feedParserLoadingCallback(parser);
    }

    std::shared_ptr<FeedTableViewController> screen;
    std::shared_ptr<FeedParser> parser;
};

TEST_F(FeedProgressTest, UnknownLengthIsMeasuredAgainstTheLastDownloadOr75000AndStopsAt95Percent) {
    struct Case {
        std::optional<std::string> saved;
        float expectedTotal;
    } cases[] = {{std::nullopt, 75000}, {std::string("0.000000"), 75000}, {std::string("2000.000000"), 2000}};
    for (const auto& c : cases) {
        if (c.saved) defaults()->setObjectForKey(Value(*c.saved), "feedTotalKey_2");
        // Each case starts unstarted, at 0, with an unknown total (-1), so that its first report
        // does the measuring again.
        screen->progressBarView()->setFeedStarted(false);
        screen->progressBarView()->progressView()->setProgress(0);
        parser->setFeedTotal(-1);
        loaded(0);
        EXPECT_TRUE(screen->progressBarView()->feedStarted());
        EXPECT_FLOAT_EQ(parser->feedTotal(), c.expectedTotal);
        EXPECT_FALSE(parser->knownFeedLength());
        EXPECT_DOUBLE_EQ(progress(), 0) << "the first report only measures";
        // Half of the total gives 0.5; for example 1000 of 2000 bytes.
        loaded(c.expectedTotal / 2);
        EXPECT_DOUBLE_EQ(progress(), 0.5);
        // 99% of an estimated total is capped at 0.95, as is three times the total, so a guessed
        // length never shows the bar as full.
        loaded(c.expectedTotal * 0.99f);
        EXPECT_DOUBLE_EQ(progress(), 0.95);
        loaded(c.expectedTotal * 3);
        EXPECT_DOUBLE_EQ(progress(), 0.95);
    }
}

TEST_F(FeedProgressTest, KnownLengthIsFollowedToTheEnd) {
    // A total set before the first report counts as known, so 990 of 1000 shows 0.99 without the
    // cap.
    parser->setFeedTotal(1000);
    loaded(0);
    EXPECT_TRUE(parser->knownFeedLength());
    loaded(990);
    EXPECT_DOUBLE_EQ(progress(), 0.99);
}

TEST_F(FeedProgressTest, TheDownloadsEndStoresItsSizeAndProcessingStartsASecondLater) {
    platform::testing::ManualClock clock;
    defaults()->setObjectForKey(Value("4"), "numStoriesKey_2");
    parser->setFeedDone(1234);
    screen->feedParserProcessingCallback(parser);
    // The end of the download stores the bytes done as the next total ("1234.000000") and fills
    // the bar.
    EXPECT_EQ(defaults()->stringForKey("feedTotalKey_2"), "1234.000000");
    EXPECT_DOUBLE_EQ(progress(), 1);
    // The label stays "Downloading..." at 0.9 s and changes at 1.0 s, when processing starts again
    // from 0.
    clock.advance(0.9);
    EXPECT_EQ(screen->progressBarView()->dataLabel()->text(), "Downloading...");
    clock.advance(0.1);
    EXPECT_EQ(screen->progressBarView()->dataLabel()->text(), "Processing...");
    EXPECT_DOUBLE_EQ(progress(), 0);
    // The count read from "numStoriesKey_2" is 4, so each processing step adds 1/4. The bar stops
    // at 0.75 after three steps and stays there on the next three.
    EXPECT_EQ(screen->numStories(), 4);
    std::vector<double> steps;
    for (int i = 0; i < 6; ++i) {
        screen->feedParserIncrementProcessingProgress();
        steps.push_back(progress());
    }
    EXPECT_EQ(steps, (std::vector<double>{0.25, 0.5, 0.75, 0.75, 0.75, 0.75}));
}

TEST_F(FeedProgressTest, WithoutACountProcessingStepsBy20) {
    // With no stored count, processing counts in twentieths, so one step gives 1/20 = 0.05.
    screen->startProcessing();
    screen->feedParserIncrementProcessingProgress();
    EXPECT_DOUBLE_EQ(progress(), 0.05);
}

TEST_F(FeedProgressTest, ADownloadThatEndsAfterTheScreenLeftIsDropped) {
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    screen->viewWillAppear(false);
    // Offline, appearing loads only the archive. Here none exists, yet the screen still holds a
    // feed.
    EXPECT_TRUE(screen->feed());
    screen->viewWillDisappear(false);
    EXPECT_FALSE(screen->feed());
    auto downloaded = std::make_shared<Feed>();
    downloaded->entries().push_back(app_test::makeEntry("late"));
    // The download ends after the screen let its feed go. The checks below show that it is
    // dropped: nothing is archived or counted, and the bar and the network indicator are off.
    screen->feedParserDoneCallback(downloaded);
    // Waiting for the writer rules out an archive that is merely still being written.
    ArchiveWriter::shared().waitUntilIdle();
    EXPECT_FALSE(FeedArchiver().unarchiveWithTitle("News")) << "nothing merged or archived";
    EXPECT_FALSE(screen->didOnloadRefresh());
    EXPECT_FALSE(defaults()->stringForKey("numStoriesKey_2"));
    EXPECT_TRUE(screen->progressBarView()->isHidden());
    EXPECT_FALSE(platform::Application::sharedApplication()->isNetworkActivityIndicatorVisible());
}

}  // namespace
}  // namespace feed_list_test
