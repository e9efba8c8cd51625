// Thumbnails of a feed list: scaled into their box, fetched one at a time, put on the
// entry they were asked for even after a refresh reordered the rows, small pictures
// ignored, and only web addresses fetched.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/foundation/clock.h"
#include "platform/ui/application.h"
#include "platform/ui/current_context.h"
#include "platform/ui/image.h"
#include "src/app/views/variety_table_cell.h"
#include "tests/src/app/screens/feed_list/feed_list_test_support.h"
#include "tests/src/app/screens/image_size_text.h"

namespace feed_list_test {
namespace {

using app_test::entryWithGuid;
using testsupport::HTTPServerResponse;

// Draws a blank picture of the given size in a fresh graphics context and returns its PNG bytes as
// a string, ready to serve as a response body.
std::string png(double width, double height) {
    platform::GraphicsBeginImageContext({width, height});
    auto image = platform::GraphicsGetImageFromCurrentImageContext();
    platform::GraphicsEndImageContext();
    return platform::stringFromData(*platform::ImagePNGRepresentation(*image));
}

// Uses the `media` prefix that `rss()` declares on the channel.
std::string thumbnailElement(const std::string& url) { return "<media:thumbnail url=\"" + url + "\"/>"; }

// The size of the entry's thumbnail picture ("none" without an entry or a picture).
std::string thumbnailSizeOf(const std::shared_ptr<Entry>& entry) {
    return app_test::imageSizeText(entry ? entry->thumbnailImage() : nullptr);
}

// Each case is traced through the fit. For 100x50 in a 75 box, the longer side becomes 75, a scale
// of 0.75, so the height is 37.5. For 50x100 the height becomes 75 and the width 37.5. For 30x30
// the scale is 2.5, giving 75x75.
TEST(FeedDataSource, PicturesAreScaledToFitTheirBoxKeepingTheirProportions) {
    struct Case {
        platform::Size size;
        double box;
        platform::Size fitted;
    } cases[] = {
        {{100, 50}, 75, {75, 37.5}},
        {{100, 50}, 48, {48, 24}},
        {{50, 100}, 75, {37.5, 75}},
        {{30, 30}, 75, {75, 75}},  // small pictures grow to the box
    };
    // The width is streamed with each failure, so a failing case can be told from the others.
    for (const auto& c : cases) EXPECT_EQ(FeedDataSource::thumbnailSizeFitting(c.size, c.box), c.fitted) << c.size.width;
}

class FeedThumbnailsTest : public FeedListTest {
protected:
    // The route serves `feeds[version]`. Making `version` atomic lets the test switch versions
    // while the server's handler reads it, and `at()` throws if `version` runs past the last
    // version served.
    void serveFeed(std::vector<std::string> versions) {
        feeds = std::move(versions);
        server.route("/news.xml", [this](const testsupport::HTTPServerRequest&) {
            return HTTPServerResponse::text(200, feeds.at(std::size_t(version.load())), "application/rss+xml");
        });
    }
    // Matches on `path` only, so the same path asked for with different queries still counts once
    // per request.
    std::size_t requestsFor(const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            if (r.path == path) ++n;
        return n;
    }
    bool downloadsDone() {
        return main.runUntil([] { return URLDownload::downloadQueue().operationCount() == 0; }, 20);
    }

    std::vector<std::string> feeds;
    std::atomic<int> version{0};
};

TEST_F(FeedThumbnailsTest, OneAtATimeAndOnTheirOwnEntriesAfterAReorderingRefresh) {
    platform::testing::ManualClock clock;  // the held picture must not time out while the test works
    auto held = HTTPServerResponse::text(200, png(100, 50), "image/png");
    // The stall holds `a.png` until `releaseStalls`, so that picture is still in flight through
    // the whole reordering refresh.
    held.stallAfter = 10;
    server.route("/a.png", held);
    server.route("/b.png", HTTPServerResponse::text(200, png(50, 100), "image/png"));
    // Version 0 lists A then B, each with a picture. Version 1 puts C first with no picture, then
    // B, then A, so A moves from row 0 to row 2.
    serveFeed({rss(item("A", "Alpha", thumbnailElement(server.url("/a.png"))) +
                   item("B", "Beta", thumbnailElement(server.url("/b.png")))),
               rss(item("C", "Gamma") + item("B", "Beta", thumbnailElement(server.url("/b.png"))) +
                   item("A", "Alpha", thumbnailElement(server.url("/a.png"))))});
    configure({feedModule("News", server.url("/news.xml"))});
    launch();
    auto list = listOf(0);
    ASSERT_TRUE(refreshed(list));
    platform::updateScreen();
    ASSERT_TRUE(server.waitForRequests(2));  // the feed and the first picture
    // Spins the loop for 0.2 seconds with a predicate that never holds. This gives a second
    // picture request time to arrive if the fetches were not serialized.
    main.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(requestsFor("/a.png"), 1u);
    EXPECT_EQ(requestsFor("/b.png"), 0u) << "the second picture waits for the first";
    // The indicator stays on while the held `a.png` download is pending.
    EXPECT_TRUE(platform::Application::sharedApplication()->isNetworkActivityIndicatorVisible());

    // A refresh puts a new entry first and turns the order round while "a.png" is on its way.
    version = 1;
    // Dragging past the top and releasing triggers pull-to-refresh. `version` is already 1 at this
    // point, so the refresh loads the reordered feed.
    list->tableView()->dragToContentOffset({0, -70});
    list->tableView()->releaseDrag();
    ASSERT_TRUE(refreshed(list));
    EXPECT_EQ(guidsOf(list->feed()), (std::vector<std::string>{"C", "B", "A"}));

    // Once released, `a.png` must land on entry A, now at row 2, and not on C, which now holds row
    // 0.
    server.releaseStalls();
    ASSERT_TRUE(downloadsDone());
    EXPECT_EQ(thumbnailSizeOf(entryWithGuid(list->feed(), "A")), "75x38");  // 75 by 37.5, drawn on whole pixels
    EXPECT_EQ(thumbnailSizeOf(entryWithGuid(list->feed(), "B")), "38x75");
    EXPECT_EQ(thumbnailSizeOf(entryWithGuid(list->feed(), "C")), "none");
    // Each picture is fetched exactly once, even though the refresh reordered the rows.
    EXPECT_EQ(requestsFor("/a.png"), 1u);
    EXPECT_EQ(requestsFor("/b.png"), 1u);
    EXPECT_FALSE(platform::Application::sharedApplication()->isNetworkActivityIndicatorVisible());

    platform::updateScreen();
    // Row 2 of section 0 holds A after the reorder.
    auto third = std::dynamic_pointer_cast<VarietyTableCell>(list->tableView()->cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->varietyView()->entry()->guid(), "A");
    EXPECT_EQ(third->headlineLabel()->frame().origin.x, 85) << "the row makes room for its picture";
    // Waits for the writer before reading, so the archive read back includes the downloaded
    // pictures.
    ArchiveWriter::shared().waitUntilIdle();
    auto archived = FeedArchiver().unarchiveWithTitle("News");
    ASSERT_TRUE(archived);
    EXPECT_EQ(thumbnailSizeOf(entryWithGuid(archived, "A")), "75x38");
    EXPECT_EQ(thumbnailSizeOf(entryWithGuid(archived, "B")), "38x75");
}

TEST_F(FeedThumbnailsTest, SmallPicturesAreIgnoredAndAskedForAgainOnlyOnTheNextAppearance) {
    // A 20x20 picture counts as small here; the test expects it never to be attached to its entry.
    server.route("/small.png", HTTPServerResponse::text(200, png(20, 20), "image/png"));
    serveFeed({rss(item("S", "Small", thumbnailElement(server.url("/small.png"))))});
    // Both tabs read the same feed, and the second tab's only job is to make the first list
    // disappear.
    configure({feedModule("News", server.url("/news.xml")), feedModule("World", server.url("/news.xml"))});
    launch();
    auto list = listOf(0);
    ASSERT_TRUE(refreshed(list));
    platform::updateScreen();
    ASSERT_TRUE(downloadsDone());
    EXPECT_EQ(thumbnailSizeOf(list->feed()->entries().front()), "none");
    // Reloading asks every visible cell for its picture again. The request count must stay at 1,
    // because guid "S" is already recorded in `imagesDidDownload`.
    list->tableView()->reloadData();
    platform::updateScreen();
    ASSERT_TRUE(downloadsDone());
    EXPECT_EQ(requestsFor("/small.png"), 1u);
    EXPECT_EQ(list->dataSource()->imagesDidDownload().count("S"), 1u);

    // Leaving the tab clears the list's `imagesDidDownload`, so its next appearance asks for the
    // small picture again.
    tabs()->tapTabAtIndex(1);
    EXPECT_TRUE(list->dataSource()->imagesDidDownload().empty());
    ASSERT_TRUE(refreshed(listOf(1)));
    tabs()->tapTabAtIndex(0);
    platform::updateScreen();
    ASSERT_TRUE(downloadsDone());
    // The check uses at least 2 rather than exactly 2, because the World list serves the same feed
    // and its own row may also request `/small.png`.
    EXPECT_GE(requestsFor("/small.png"), 2u);
}

TEST_F(FeedThumbnailsTest, EntriesWithoutAGuidGetTheirPictureToo) {
    server.route("/n.png", HTTPServerResponse::text(200, png(100, 50), "image/png"));
    // This item has no guid element at all, yet its 100x50 picture is still fetched and fitted to
    // 75x38.
    serveFeed({rss("<item><title>No guid</title>" + thumbnailElement(server.url("/n.png")) + "</item>")});
    configure({feedModule("News", server.url("/news.xml"))});
    launch();
    auto list = listOf(0);
    ASSERT_TRUE(refreshed(list));
    platform::updateScreen();
    ASSERT_TRUE(downloadsDone());
    EXPECT_EQ(thumbnailSizeOf(list->feed()->entries().front()), "75x38");
}

TEST_F(FeedThumbnailsTest, LocalFilesNamedByAFeedAreNeverRead) {
    serveFeed({rss(item("F", "File", thumbnailElement("file:///etc/hosts")) +
                   item("G", "Other", thumbnailElement("ftp://127.0.0.1/x.png")))});
    configure({feedModule("News", server.url("/news.xml"))});
    launch();
    auto list = listOf(0);
    ASSERT_TRUE(refreshed(list));
    platform::updateScreen();
    EXPECT_EQ(URLDownload::downloadQueue().operationCount(), 0u);
    EXPECT_EQ(thumbnailSizeOf(list->feed()->entries().front()), "none");
    EXPECT_FALSE(platform::Application::sharedApplication()->isNetworkActivityIndicatorVisible());
}

}  // namespace
}  // namespace feed_list_test
