// The photo album: the grid's layout, thumbnails and pull-to-refresh; the viewer's
// download order, stored photos (within 960 by 640, never fetched twice, an error page
// not kept), paging with three decoded pages at most and the waiting download moved
// first, captions, and pages that follow a merge with photos landing on their own entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/format.h"
#include "src/app/storage/feed_archiver.h"
#include "src/app/storage/object_archiver.h"
#include "src/app/storage/photo_storage.h"
#include "tests/src/app/screens/image_size_text.h"
#include "tests/src/app/screens/photos/photo_album_test_support.h"

namespace photo_album_test {
namespace {

using app_test::entryWithGuid;
using app_test::imageSizeText;
using platform::Rect;

// A 200 answer whose body waits until the test calls releaseStalls, used to keep a download
// pending while the test acts.
HTTPServerResponse held(std::string body, const char* type) {
    auto response = HTTPServerResponse::text(200, std::move(body), type);
    response.stallAfter = 10;
    return response;
}

// The stored photo of an address, decoded.
std::shared_ptr<platform::Image> storedPhoto(const std::string& address) {
    // Reads what is stored under the address. Anything that is not data, such as nothing stored at
    // all, gives null.
    Value stored = ObjectUnarchiver::getObjectWithName(address);
    return stored.isData() ? platform::Image::imageWithData(stored.asData()) : nullptr;
}

// The indices of the viewer's pages whose image view holds a decoded image right now.
std::vector<std::size_t> decodedPages(const std::shared_ptr<PhotoDetailViewController>& viewer) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < viewer->photoImageViews().size(); ++i)
        if (viewer->photoImageViews()[i]->photoImageView()->image()) out.push_back(i);
    return out;
}

// The bound is 960 by 640, kept in proportion. 3000x2000 scales by 0.32 to 960x640; 500x1400 is
// limited by height, 640/1400, giving 228.6, shown as 229; 2000x3000 gives 426.7, shown as 427.
// Photos already within the bound, even exactly 960x640, keep their downloaded bytes.
TEST(PhotoStorage, LargePhotosAreStoredWithinTheBoundAsJPEGOthersAsDownloaded) {
    struct Case {
        double width, height;
        bool jpeg;
        bool resized;
        platform::Size stored;
    } cases[] = {
        {3000, 2000, true, true, {960, 640}},
        {500, 1400, true, true, {229, 640}},   // a tall photo fits by its height
        {2000, 3000, false, true, {427, 640}},  // a large PNG is kept as JPEG
        {320, 240, true, false, {320, 240}},
        {960, 640, false, false, {960, 640}},
    };
    for (const auto& c : cases) {
        auto downloaded = platform::dataFromString(pictureBytes(c.width, c.height, c.jpeg));
        auto stored = storablePhotoData(downloaded);
        ASSERT_TRUE(stored) << c.width << "x" << c.height;
        if (c.resized) {
            // FF D8 starts every JPEG, so resized photos are stored as JPEG whatever they were
            // downloaded as.
            EXPECT_EQ((*stored)[0], 0xFF) << "JPEG";
            EXPECT_EQ((*stored)[1], 0xD8) << "JPEG";
        } else {
            EXPECT_EQ(*stored, downloaded);
        }
        EXPECT_EQ(imageSizeText(platform::Image::imageWithData(*stored)),
                  platform::format("%gx%g", c.stored.width, c.stored.height))
            << c.width << "x" << c.height;
    }
    // Bytes that decode to no picture, such as an error page, give no stored data at all.
    EXPECT_FALSE(storablePhotoData(platform::dataFromString("<h1>Not Found</h1>")));
}

// Buttons are 70 wide, with their left edges at 8 + 78 times the column and their tops at 8 + 78
// times the row, in 4 columns in portrait and 6 in landscape. For 9 entries in landscape, the last
// one, index 8, is in row 1, column 2, so it sits at (164, 86). The content height stays at 440
// until 25 entries need 602.
TEST_F(AlbumTest, GridLayoutFollowsTheEntriesAndTheOrientation) {
    struct Case {
        int entries;
        bool landscape;
        Rect endOfFirstRow;  // the last button of the first row
        Rect last;
        double contentHeight;
    } cases[] = {
        {0, false, {}, {}, 440},
        {0, true, {}, {}, 440},
        {5, false, {242, 8, 70, 70}, {8, 86, 70, 70}, 440},
        {5, true, {320, 8, 70, 70}, {320, 8, 70, 70}, 440},
        {9, false, {242, 8, 70, 70}, {8, 164, 70, 70}, 440},
        {9, true, {398, 8, 70, 70}, {164, 86, 70, 70}, 440},
        {25, false, {242, 8, 70, 70}, {8, 476, 70, 70}, 602},
    };
    int launched = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::format("%d entries, %@", c.entries, c.landscape ? "landscape" : "portrait"));
        // Launches again only when the entry count changes, so the landscape case reuses the
        // portrait launch.
        if (c.entries != launched) {
            // Clears the archived feed so the previous count's entries do not merge into the new
            // launch.
            FeedArchiver::removeAllArchivedData();
            serveAlbum(items(c.entries));
            launch();
            ASSERT_TRUE(idle());
            launched = c.entries;
        }
        platform::setDeviceOrientation(c.landscape ? platform::DeviceOrientation::LandscapeLeft
                                                   : platform::DeviceOrientation::Portrait);
        platform::updateScreen();
        const auto& buttons = grid()->imageButtons();
        ASSERT_EQ(buttons.size(), std::size_t(c.entries));
        EXPECT_EQ(grid()->photosScrollView()->contentSize(), (platform::Size{320, c.contentHeight}));
        EXPECT_EQ(navigation()->isNavigationBarHidden(), c.landscape) << "the bar shows in portrait only";
        if (c.entries == 0) continue;
        int columns = c.landscape ? 6 : 4;
        EXPECT_EQ(buttons[std::size_t(std::min(columns, c.entries) - 1)]->frame(), c.endOfFirstRow);
        EXPECT_EQ(buttons.back()->frame(), c.last);
        EXPECT_EQ(buttons.back()->tag(), c.entries - 1);
    }
}

TEST_F(AlbumTest, AThumbnailSetsItsButtonAndIsArchivedWithTheFeed) {
    serveAlbum(items(2));
    launch();
    ASSERT_TRUE(idle());
    for (const auto& button : grid()->imageButtons()) EXPECT_EQ(imageSizeText(button->currentImage()), "75x75");
    auto archived = FeedArchiver().unarchiveWithTitle("Photos");
    ASSERT_TRUE(archived);
    ASSERT_EQ(archived->entries().size(), 2u);
    for (const auto& entry : archived->entries()) EXPECT_EQ(imageSizeText(entry->thumbnailImage()), "75x75");
}

TEST_F(AlbumTest, AThumbnailLandsOnItsEntryAfterAMergeMovedIt) {
    serveAlbum({{"p0"}, {"p1"}});
    // The thumbnail of p0 is held, so it is still downloading when the refresh below moves p0 from
    // index 0 to index 1.
    serveOnce("/thumbs/p0.png", held(pictureBytes(60, 40, false), "image/png"));
    serve("/thumbs/fresh.png", HTTPServerResponse::text(404, "<h1>Not Found</h1>", "text/html"));
    launch();
    // Only p0's thumbnail has been asked for at this point; it is held, and the test waits on it.
    ASSERT_TRUE(main.runUntil([&] { return pathsRequested("/thumbs/").size() == 1; }, 20)) << "p0's thumbnail, held";
    // A refresh puts a new entry at the top while the thumbnail waits.
    serveAlbum({{"fresh"}, {"p0"}, {"p1"}});
    grid()->photosScrollView()->dragToContentOffset({0, -70});
    grid()->photosScrollView()->releaseDrag();
    ASSERT_TRUE(main.runUntil([&] { return grid()->photoFeed()->entries().size() == 3; }, 20));
    server.releaseStalls();
    ASSERT_TRUE(idle());

    auto feed = grid()->photoFeed();
    EXPECT_EQ(imageSizeText(entryWithGuid(feed, "p0")->thumbnailImage()), "60x40");
    EXPECT_EQ(imageSizeText(entryWithGuid(feed, "fresh")->thumbnailImage()), "none");
    // The button of "fresh" keeps its 70 by 70 placeholder because its thumbnail answered with an
    // error page.
    EXPECT_EQ(imageSizeText(grid()->imageButtons()[0]->currentImage()), "70x70") << "the new entry still shows the blank";
    EXPECT_EQ(imageSizeText(grid()->imageButtons()[1]->currentImage()), "60x40");
    auto archived = FeedArchiver().unarchiveWithTitle("Photos");
    ASSERT_TRUE(archived);
    EXPECT_EQ(imageSizeText(entryWithGuid(archived, "p0")->thumbnailImage()), "60x40");
    EXPECT_EQ(imageSizeText(entryWithGuid(archived, "fresh")->thumbnailImage()), "none");
}

TEST_F(AlbumTest, PullToRefreshArmsPast65PointsAndRefreshesOnRelease) {
    serveAlbum(items(1));
    launch();
    ASSERT_TRUE(idle());
    auto scroll = grid()->photosScrollView();
    auto header = grid()->refreshHeaderView();
    auto feedRequests = [&] { return pathsRequested("/album.xml").size(); };

    struct Step {
        double offset;
        int status;
        bool flipped;
    } steps[] = {{-30, kRefreshStatusPull, false}, {-70, kRefreshStatusRelease, true}, {-30, kRefreshStatusPull, false}};
    for (const auto& step : steps) {
        scroll->dragToContentOffset({0, step.offset});
        EXPECT_EQ(header->currentStatus(), step.status) << step.offset;
        EXPECT_EQ(header->isFlipped(), step.flipped) << step.offset;
    }
    scroll->releaseDrag();
    ASSERT_TRUE(idle());
    EXPECT_EQ(feedRequests(), 1u) << "let go short of the trigger: no refresh";

    scroll->dragToContentOffset({0, -70});
    scroll->releaseDrag();
    EXPECT_TRUE(header->activityView()->isAnimating());
    // While the refresh runs, the header is held open by a 60-point top inset, which goes back to
    // 0 when loading ends.
    EXPECT_EQ(scroll->contentInset().top, 60);
    ASSERT_TRUE(idle());
    EXPECT_EQ(feedRequests(), 2u);
    EXPECT_FALSE(header->activityView()->isAnimating());
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_EQ(header->currentStatus(), kRefreshStatusPull);

    // Offline, the header shows the no-network status, and a drag past the trigger sends no
    // request.
    platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::Offline);
    scroll->dragToContentOffset({0, -30});
    EXPECT_EQ(header->currentStatus(), kRefreshStatusNoNetwork);
    scroll->dragToContentOffset({0, -70});
    scroll->releaseDrag();
    ASSERT_TRUE(idle());
    EXPECT_EQ(feedRequests(), 2u) << "offline: no refresh";
}

TEST_F(AlbumTest, AFailedRefreshLetsTheGridBeRefreshedAgain) {
    serveAlbum(items(1));
    launch();
    ASSERT_TRUE(idle());
    // Only the first pull gets the 500; the second is served normally. Three requests in all means
    // the launch plus both pulls, so the failure must leave the grid free to refresh again.
    serveOnce("/album.xml", HTTPServerResponse::text(500, "<h1>Internal Server Error</h1>", "text/html"));
    auto scroll = grid()->photosScrollView();
    for (int pull = 0; pull < 2; ++pull) {
        scroll->dragToContentOffset({0, -70});
        scroll->releaseDrag();
        ASSERT_TRUE(idle());
        EXPECT_FALSE(grid()->isLoading());
        EXPECT_FALSE(grid()->refreshHeaderView()->activityView()->isAnimating());
        EXPECT_EQ(scroll->contentInset().top, 0);
    }
    EXPECT_EQ(pathsRequested("/album.xml").size(), 3u);
}

TEST_F(AlbumTest, TheViewerFetchesFromTheSelectedEntryOnAndNeverFetchesAStoredPhotoAgain) {
    serveAlbum(items(4));
    launch();
    ASSERT_TRUE(idle());
    auto viewer = openViewer(3);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->selectedIndex(), 3);
    ASSERT_TRUE(idle());
    // The selected entry is fetched first, then the rest from the top of the feed.
    EXPECT_EQ(pathsRequested("/photos/"),
              (std::vector<std::string>{"/photos/p3.jpg", "/photos/p0.jpg", "/photos/p1.jpg", "/photos/p2.jpg"}));
    for (const auto& entry : grid()->photoFeed()->entries()) EXPECT_TRUE(entry->mediaContentIsDownloaded());

    back();
    viewer = openViewer(1);
    ASSERT_TRUE(idle());
    // Opening again at entry 1 sends no new requests. The neighbours 0 to 2 are decoded from
    // storage, and the stored p1 decodes at 320x240.
    EXPECT_EQ(pathsRequested("/photos/").size(), 4u) << "stored photos are read from the device";
    EXPECT_EQ(decodedPages(viewer), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(imageSizeText(viewer->photoImageViews()[1]->photoImageView()->image()), "320x240");
    auto archived = FeedArchiver().unarchiveWithTitle("Photos");
    ASSERT_TRUE(archived);
    for (const auto& entry : archived->entries()) EXPECT_TRUE(entry->mediaContentIsDownloaded());
}

TEST_F(AlbumTest, PagingKeepsOnlyTheNeighboursDecodedAndMovesTheSelectedPagesWaitingDownloadFirst) {
    serveAlbum(items(5));
    launch();
    ASSERT_TRUE(idle());
    // The first photo is held, so the other downloads queue behind it while the test turns pages.
    serveOnce("/photos/p0.jpg", held(pictureBytes(320, 240, true), "image/jpeg"));
    auto viewer = openViewer(0);
    ASSERT_TRUE(main.runUntil([&] { return pathsRequested("/photos/").size() == 1; }, 20));

    double page = viewer->scrollView()->bounds().size.width;
    // A page is 330 points wide, so a content offset of n pages selects page n once the drag ends.
    ASSERT_EQ(page, 330);
    viewer->scrollView()->dragToContentOffset({3 * page, 0});
    viewer->scrollView()->releaseDrag();
    EXPECT_EQ(viewer->selectedIndex(), 3);
    // Turning on towards the fifth page raises the waiting download of the page selected so far.
    viewer->scrollView()->dragToContentOffset({3.6 * page, 0});
    using Priority = platform::Operation::QueuePriority;
    EXPECT_EQ(viewer->urlDownloads().at(3)->operation()->queuePriority(), Priority::VeryHigh);
    EXPECT_EQ(viewer->urlDownloads().at(4)->operation()->queuePriority(), Priority::Normal);
    viewer->scrollView()->dragToContentOffset({3 * page, 0});
    viewer->scrollView()->releaseDrag();
    EXPECT_EQ(viewer->selectedIndex(), 3);
    server.releaseStalls();
    ASSERT_TRUE(idle());
    // p3 comes right after the held p0, ahead of p1 and p2, because its download was raised.
    EXPECT_EQ(pathsRequested("/photos/"), (std::vector<std::string>{"/photos/p0.jpg", "/photos/p3.jpg", "/photos/p1.jpg",
                                                                    "/photos/p2.jpg", "/photos/p4.jpg"}));
    // With page 3 selected, only pages 2 to 4 stay decoded.
    EXPECT_EQ(decodedPages(viewer), (std::vector<std::size_t>{2, 3, 4}));

    // 0.4 of a page is nearer page 0 than page 1, so the drag settles on page 0; with no page
    // before it, only pages 0 and 1 are decoded.
    viewer->scrollView()->dragToContentOffset({0.4 * page, 0});  // most of the way back to the first page
    viewer->scrollView()->releaseDrag();
    EXPECT_EQ(viewer->selectedIndex(), 0);
    ASSERT_TRUE(idle());
    EXPECT_EQ(decodedPages(viewer), (std::vector<std::size_t>{0, 1}));
}

TEST_F(AlbumTest, ALargePhotoIsStoredWithinTheBoundAndAnErrorPageIsFetchedAgainNextTime) {
    serveAlbum(items(2));
    // This photo is larger than the bound, so it is stored at 960 by 640.
    serve("/photos/p0.jpg", HTTPServerResponse::text(200, pictureBytes(3000, 2000, true), "image/jpeg"));
    // Only the first request for p1 gets an error page; the later fetch is served normally and
    // stores a 320x240 photo.
    serveOnce("/photos/p1.jpg", HTTPServerResponse::text(404, "<h1>Not Found</h1>", "text/html"));
    launch();
    ASSERT_TRUE(idle());
    openViewer(0);
    ASSERT_TRUE(idle());
    auto entries = grid()->photoFeed()->entries();
    EXPECT_TRUE(entries[0]->mediaContentIsDownloaded());
    EXPECT_EQ(imageSizeText(storedPhoto(photoURL("p0"))), "960x640");
    EXPECT_FALSE(entries[1]->mediaContentIsDownloaded());
    // The error page leaves p1 not downloaded and stores nothing under its address, so the next
    // opening fetches it again.
    EXPECT_TRUE(ObjectUnarchiver::getObjectWithName(photoURL("p1")).isNull()) << "the error page is not kept";

    back();
    openViewer(0);
    ASSERT_TRUE(idle());
    // The second opening fetches only p1 again, because p0 is already stored.
    EXPECT_EQ(pathsRequested("/photos/"),
              (std::vector<std::string>{"/photos/p0.jpg", "/photos/p1.jpg", "/photos/p1.jpg"}));
    EXPECT_TRUE(entries[1]->mediaContentIsDownloaded());
    EXPECT_EQ(imageSizeText(storedPhoto(photoURL("p1"))), "320x240");
}

TEST_F(AlbumTest, CaptionsShowTheSummaryWithoutTagsAndToggleWithTheNavigationBar) {
    // The summary holds escaped markup. The caption must show it with the entities decoded and the
    // tags removed, and the entry keeps that cleaned text.
    serveAlbum({{"p0", "&lt;p&gt;Lanterns &lt;b&gt;over&lt;/b&gt; the stalls.&lt;/p&gt;"}, {"p1", "Plain words"}});
    launch();
    ASSERT_TRUE(idle());
    auto viewer = openViewer(0);
    ASSERT_TRUE(idle());
    auto first = viewer->photoImageViews()[0];
    EXPECT_EQ(first->captionView()->descriptionLabel()->text(), "Lanterns over the stalls.");
    EXPECT_EQ(first->captionView()->titleLabel()->text(), "Title p0");
    EXPECT_EQ(grid()->photoFeed()->entries()[0]->mediaSummary(), "Lanterns over the stalls.") << "kept cleaned";

    auto captionsShown = [&] {
        std::size_t shown = 0;
        for (const auto& page : viewer->photoImageViews()) {
            platform::Rect caption = page->captionView()->frame();
            double height = page->frame().size.height;
            // Each caption is a quarter of its page's height, rounded up. A shown caption sits on
            // the page's bottom edge; a hidden one sits just below the page.
            EXPECT_EQ(caption.size.height, std::ceil(height * 0.25));
            if (page->isCaptionVisible()) {
                EXPECT_EQ(caption.origin.y, height - caption.size.height);
                ++shown;
            } else {
                EXPECT_EQ(caption.origin.y, height);
            }
        }
        return shown;
    };
    EXPECT_EQ(captionsShown(), 2u);
    auto tapPage = [&](std::size_t i) {
        // A tap is sent to each button found among the page's subviews. Tapping toggles every
        // caption and the navigation bar together.
        for (const auto& sub : viewer->photoImageViews()[i]->subviews())
            if (auto button = std::dynamic_pointer_cast<platform::Button>(sub))
                button->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        platform::updateScreen();
    };
    tapPage(0);
    EXPECT_EQ(captionsShown(), 0u);
    EXPECT_TRUE(viewer->isNavigationBarHidden());
    tapPage(0);
    EXPECT_EQ(captionsShown(), 2u);
    EXPECT_FALSE(viewer->isNavigationBarHidden());
}

TEST_F(AlbumTest, ViewerPagesFollowAMergeAndAWaitingPhotoLandsOnItsEntry) {
    serveAlbum(items(3));
    launch();
    ASSERT_TRUE(idle());
    // p2's photo is held, so it is still downloading when the merge below moves p2 from index 2 to
    // index 3.
    serveOnce("/photos/p2.jpg", held(pictureBytes(300, 200, true), "image/jpeg"));
    auto viewer = openViewer(2);
    ASSERT_TRUE(main.runUntil([&] { return pathsRequested("/photos/").size() == 1; }, 20));

    serveAlbum({{"fresh"}, {"p0"}, {"p1"}, {"p2"}});
    grid()->loadFeed();
    ASSERT_TRUE(main.runUntil([&] { return grid()->photoFeed()->entries().size() == 4; }, 20));
    platform::updateScreen();
    const auto& entries = grid()->photoFeed()->entries();
    ASSERT_EQ(viewer->photoImageViews().size(), 4u);
    // After the merge, the pages are rebuilt in the feed's order, one page per entry.
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(viewer->photoImageViews()[i]->entry(), entries[i]);
    EXPECT_EQ(viewer->selectedIndex(), 3) << "the reader stays on the photo shown";

    server.releaseStalls();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(entryWithGuid(grid()->photoFeed(), "p2")->mediaContentIsDownloaded());
    EXPECT_FALSE(entryWithGuid(grid()->photoFeed(), "fresh")->mediaContentIsDownloaded());
    // The held photo is stored for p2 and shown on page 3, its new position, while "fresh" stays
    // without a photo.
    EXPECT_EQ(imageSizeText(storedPhoto(photoURL("p2"))), "300x200");
    EXPECT_EQ(imageSizeText(viewer->photoImageViews()[3]->photoImageView()->image()), "300x200");

    // A feed that shrank under the selection: the selection moves inside it.
    grid()->photoFeed()->entries().resize(1);
    // Shrinking the entries alone does not update the viewer, so the feedDidChange call makes it
    // rebuild its pages; the selection, which was 3, drops into the single remaining page.
    viewer->feedDidChange();
    EXPECT_EQ(viewer->photoImageViews().size(), 1u);
    EXPECT_EQ(viewer->selectedIndex(), 0);
    // Dragging five pages on with only one page still leaves page 0 selected.
    viewer->scrollView()->dragToContentOffset({5 * 330, 0});
    viewer->scrollView()->releaseDrag();
    EXPECT_EQ(viewer->selectedIndex(), 0);
}

}  // namespace
}  // namespace photo_album_test
