// Where a tapped row of a feed list leads: media in the list's player strip or over the
// whole screen, sub-feeds, web pages, entry pages; the accessory button; offline taps.
#include <gtest/gtest.h>

#include "platform/foundation/link_hosts.h"
#include "platform/foundation/settings.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/tab_bar_item.h"
#include "src/app/screens/entry/entry_view_controller.h"
#include "src/app/screens/movie_player_controller.h"
#include "src/app/screens/web/webpage_view_controller.h"
#include "tests/src/app/screens/feed_list/feed_list_test_support.h"

namespace feed_list_test {
namespace {

using testsupport::HTTPServerResponse;

// Builds an entry whose only link is an "alternate" link with the given href and type. The rows
// set up below differ only in these two values, so they are what decides where a tap on each row
// leads.
std::shared_ptr<Entry> entryWithLink(const std::string& guid, const std::string& title, const std::string& href,
                                     const std::string& type) {
    auto e = app_test::makeEntry(guid);
    e->setTitle(title);
    e->setLinks({std::make_shared<Link>(href, "alternate", type, std::nullopt)});
    return e;
}

class FeedListRowsTest : public FeedListTest {
protected:
    // Serves a one-story feed at /sub.xml and an HTML page at every other path. Row 2's sub-feed,
    // row 4's story and row 3's watch page therefore all load from the local server.
    void SetUp() override {
        server.route("/sub.xml", HTTPServerResponse::text(200, rss(item("s1", "Match report")), "application/rss+xml"));
        server.setFallback([](const testsupport::HTTPServerRequest&) { return HTTPServerResponse::text(200, "<p>page</p>", "text/html"); });
        // The video site's watch pages are served here too, so nothing leaves the machine.
        videoHost = "127.0.0.1:" + std::to_string(server.port());
        // With the video site's host set to the local server, row 3's "/watch?v=42" address counts
        // as that site's watch page, not as a plain web page.
        platform::Settings::setHostValue(platform::kVideoSiteHostSetting.name, videoHost);
        // The row order is what the tests tap by: 0 audio, 1 video, 2 sub-feed, 3 watch page, 4
        // plain page, and 5 an entry with no link.
        archive("News", {
                            entryWithLink("audio", "Morning briefing", server.url("/a.mp3"), "audio/mpeg"),
                            entryWithLink("video", "Clip", server.url("/v.mp4"), "video/mp4"),
                            entryWithLink("sub", "Local sports", server.url("/sub.xml"), "application/rss+xml; charset=utf-8"),
                            entryWithLink("watch", "Watch this", "http://" + videoHost + "/watch?v=42", "text/html"),
                            entryWithLink("page", "A story", server.url("/story.html"), "text/html"),
                            app_test::makeEntry("bare"),
                        });
        configure({feedModule("News", server.url("/news.xml"))});
        // Launched offline (the list stays as archived), then the network comes back.
        NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
        // Launching offline stops the first appearance from downloading /news.xml, which the
        // fallback would answer with HTML. The rows stay exactly the six archived entries.
        launch();
        // Clicks the first button of each alert still showing, so no dialog from the offline
        // launch stays over the screen the tests tap.
        for (const auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
        NetworkReachability::setNetwork(NetworkReachability::Network::WiFi);
        list = listOf(0);
        navigation = navigationOf(0);
        // Six rows show that the archive is on screen unchanged before any test starts tapping.
        ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 6);
    }
    // A failed ASSERT inside this helper returns only from the helper. The calling test goes on
    // and then fails on its own checks.
    void tap(long row) { ASSERT_TRUE(list->tableView()->tapRowAtIndexPath({0, row})); }
    std::shared_ptr<platform::ViewController> top() { return navigation->topViewController(); }

    std::string videoHost;
    std::shared_ptr<FeedTableViewController> list;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(FeedListRowsTest, AudioPlaysInTheListsOwnStripAndVideoOverTheWholeScreen) {
    // The movie player is shared. The same controller is checked after the audio tap and after the
    // video tap, and only the superview of its view changes.
    auto player = MoviePlayerController::getMoviePlayer();
    EXPECT_TRUE(list->mediaPlayerView()->isHidden());
    tap(0);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_FALSE(list->mediaPlayerView()->isHidden());
    ASSERT_TRUE(player->link());
    EXPECT_EQ(player->link()->href(), server.url("/a.mp3"));
    // Audio is shown by moving the player's view into the list's own strip, so the navigation
    // stack is left as it was.
    EXPECT_EQ(player->moviePlayer()->view()->superview(), list->mediaPlayerView());
    EXPECT_EQ(top(), list) << "nothing pushed";

    tap(1);
    EXPECT_EQ(player->link()->href(), server.url("/v.mp4"));
    // Video is shown by moving the same view onto the tab bar controller's view, which covers the
    // whole screen, tabs included.
    EXPECT_EQ(player->moviePlayer()->view()->superview(), tabs()->view());
}

// Every way a movie finishes: its end, the reader's Done, a movie that cannot be played.
TEST_F(FeedListRowsTest, AFinishedVideoLeavesTheScreenAndAFinishedAudioStaysInItsStrip) {
    // An error object is passed only for PlaybackError; the other two reasons finish with a null
    // error.
    const auto unplayable = platform::Error::withDescription("MediaPlayerErrorDomain", -11800, "The movie cannot be played.");
    struct Finish {
        platform::MovieFinishReason reason;
        const platform::Error* error;
    };
    // Each finish reason is run against both media kinds in turn: first video (row 1), then audio
    // (row 0).
    for (const Finish& finish : {Finish{platform::MovieFinishReason::PlaybackEnded, nullptr},
                                 Finish{platform::MovieFinishReason::UserExited, nullptr},
                                 Finish{platform::MovieFinishReason::PlaybackError, &unplayable}}) {
        SCOPED_TRACE(int(finish.reason));
        auto player = MoviePlayerController::getMoviePlayer()->moviePlayer();
        tap(1);
        ASSERT_EQ(player->view()->superview(), tabs()->view());
        // A finished video takes its view out of the hierarchy altogether. A finished audio,
        // checked below, keeps its view in the strip.
        ASSERT_TRUE(player->finishPlayback(finish.reason, finish.error));
        EXPECT_EQ(player->view()->superview(), nullptr) << "the tabs take touches again";

        tap(0);
        ASSERT_TRUE(player->finishPlayback(finish.reason, finish.error));
        EXPECT_EQ(player->view()->superview(), list->mediaPlayerView());
    }
}

TEST_F(FeedListRowsTest, AFeedLinkOpensASubFeedWithItsOwnArchive) {
    tap(2);
    auto sub = std::dynamic_pointer_cast<FeedTableViewController>(top());
    ASSERT_TRUE(sub);
    // The sub-feed screen downloads the link's own URL. Its tab title comes from the entry title
    // with the space turned into an underscore, "Local sports" becoming "Local_sports", and it
    // leaves the navigation title empty.
    EXPECT_EQ(sub->rssFeedUrl(), server.url("/sub.xml"));
    EXPECT_EQ(sub->tabBarItemTitle(), "Local_sports");
    EXPECT_EQ(sub->navigationItem()->title(), "");
    ASSERT_TRUE(refreshed(sub));
    EXPECT_EQ(guidsOf(sub->feed()), (std::vector<std::string>{"s1"}));
    // Archives are written through the shared writer. Waiting until it is idle makes the read
    // below see the sub-feed's file rather than a write still pending.
    ArchiveWriter::shared().waitUntilIdle();
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("Local_sports")), (std::vector<std::string>{"s1"}));
    EXPECT_EQ(guidsOf(FeedArchiver().unarchiveWithTitle("News")).size(), 6u) << "the tab's own archive is untouched";
    // After popping back, the list still shows all six archived rows, so the sub-feed's refresh
    // did not touch the tab's list.
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 6);
}

TEST_F(FeedListRowsTest, AVideoSitesWatchPageOpensInTheWebPageScreen) {
    tap(3);
    auto web = std::dynamic_pointer_cast<WebpageViewController>(top());
    ASSERT_TRUE(web);
    // The page pushed is the one the app delegate holds, so watch pages reuse a single web screen.
    EXPECT_EQ(web, running.delegate->webpageController());
    EXPECT_EQ(web->entryURL(), "http://" + videoHost + "/watch?v=42");
    EXPECT_EQ(web->parentController(), "root");
    // The story index and the title are carried over from the tapped row, and the parent is the
    // string "root".
    EXPECT_EQ(web->storyIndex(), 3);
    EXPECT_EQ(web->title(), "Watch this");
}

TEST_F(FeedListRowsTest, OtherRowsPushTheEntryPageWithTheListsPageControl) {
    // Rows 4 (a plain page) and 5 (no link at all) both take this route.
    for (long row : {4L, 5L}) {
        tap(row);
        auto page = std::dynamic_pointer_cast<EntryViewController>(top());
        ASSERT_TRUE(page) << row;
        EXPECT_EQ(page->storyIndex(), row);
        ASSERT_TRUE(page->feed());
        // The page gets the list's whole feed, and its story index points at the tapped entry
        // inside it.
        EXPECT_EQ(page->feed()->entries().at(std::size_t(row))->guid(), row == 4 ? "page" : "bare");
        EXPECT_FALSE(list->feed()) << "the list lets its feed go while the page shows";
        // The page shares the list's page-change control instead of making its own.
        EXPECT_EQ(page->changePageButton(), list->changePageButton());
        EXPECT_FALSE(page->showPlayer());
        navigation->popViewControllerAnimated(false);
    }
}

TEST_F(FeedListRowsTest, TheAccessoryButtonOpensItsOwnRow) {
    tap(0);  // the audio row plays: currentRow 0
    // Rows with media carry the detail button; it opens the entry of its own row.
    ASSERT_TRUE(list->tableView()->tapAccessoryAtIndexPath({0, 1}));
    EXPECT_EQ(list->currentRow(), 1);
    auto page = std::dynamic_pointer_cast<EntryViewController>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->storyIndex(), 1);
    // The audio strip opened by tap(0) is still showing, and the page is told so.
    EXPECT_TRUE(page->showPlayer()) << "the list's player strip is showing";
}

TEST_F(FeedListRowsTest, OfflineSubFeedsAndWebPagesStayClosed) {
    // Offline, taps on rows 2 and 3 push nothing. Both taps must still land on a row, since the
    // helper asserts that.
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    tap(2);
    tap(3);
    EXPECT_EQ(top(), list);
}

}  // namespace
}  // namespace feed_list_test
