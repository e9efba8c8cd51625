// The search banner (its picture, impression pixels and tap) and the live search bar
// (frames, settings and the background stretched from the bar's own look).
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_search_ad_view.h"
#include "src/ads/admob/admob_search_bar.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

// Records the search page requests a tap makes.
class SearchRequestRecorder : public AdRecorder {
public:
    // Records each search request as "search <placeholder> <webpage URL>", writing "-" for an
    // absent value.
    void displaySearchWithAdPlaceholderTextWebpageURL(const std::shared_ptr<AdMobAd>&,
                                                      const std::optional<std::string>& placeholder,
                                                      const std::optional<std::string>& webpageURL) override {
        events.push_back("search " + placeholder.value_or("-") + " " + webpageURL.value_or("-"));
    }
};

// Fixture for the search banner. Its reply has "18":"search", a tile image path, and suggestion
// and click URLs on the loopback server; extra keys go in before the closing brace.
class SearchAdViewTest : public BannerTest {
protected:
    std::string searchAdReply(const std::string& extra = "") const {
        return R"({"20":"1","text":"Find it with Varnex","204":"/static/iphone/img/tile.png","6":"url","18":"search",)"
               R"("suggestion_url":")" + admob.urlFor("/suggest?client=varnex") + R"(","jsonp_url":")" +
               admob.urlFor("/click/search") + "\"" + (extra.empty() ? "" : "," + extra) + "}";
    }
    // The search view sits under tag 1 in the banner. The cast gives null if that view is of
    // another kind.
    std::shared_ptr<AdMobSearchAdView> searchViewOf(const std::shared_ptr<AdMobView>& banner) {
        return std::dynamic_pointer_cast<AdMobSearchAdView>(banner->viewWithTag(1));
    }
    // Draws the picture into a fresh image context and returns that context's recorded operations.
    // Begin and end are paired so later drawing does not land in this context.
    static std::vector<std::string> pictureOperations(const AdMobAd& ad, platform::Size size) {
        platform::GraphicsBeginImageContext(size);
        AdMobSearchAdView::drawSearchAdPicture(ad, size);
        auto ops = platform::GraphicsGetCurrentContext()->operations();
        platform::GraphicsEndImageContext();
        return ops;
    }
};

TEST_F(SearchAdViewTest, TheSearchBannerIsAPictureOfIconTintedBarAndAdsByLine) {
    auto banner = loadedBanner(searchAdReply());
    auto view = searchViewOf(banner);
    ASSERT_TRUE(view);
    auto ad = view->ad();
    EXPECT_FALSE(view->clickAnimationView());  // no action icon

    // The footer, measured within 40 points ("Ads by" over "AdMob", 29 x 24): 4 points from
    // the right, centred, 2.2 times its height.
    platform::Rect footer = AdMobSearchAdView::footerRectInSize({320, 48});
    // Trace: 320 - 4 - 29 = 287 for x; (48 - 24) / 2 = 12 centres the 24-point text; 24 × 2.2 =
    // 52.8 for the height.
    EXPECT_EQ(footer.origin, platform::Point(287, 12));
    EXPECT_EQ(footer.size.width, 29);
    EXPECT_NEAR(footer.size.height, 52.8, 1e-9);

    // The bar: right of the 2 x 2 icon at x 6, left of the footer, tinted, the ad's text shown.
    auto bar = AdMobSearchAdView::pictureSearchBar(*ad, {320, 48});
    // The icon at x 6 plus its width 2 puts the bar at x 8. It runs to the footer at 287, so it is
    // 279 wide and fills the height of 48.
    EXPECT_EQ(bar->frame(), platform::Rect(8, 0, 279, 48));
    EXPECT_EQ(bar->tintColor(), banner->controller()->pubDelegate()->adBackgroundColor());
    EXPECT_EQ(bar->placeholder(), "Find it with Varnex");

    // The picture: the tile, the rendered bar in its place, the footer in the host's text colour.
    EXPECT_EQ(pictureOperations(*ad, {320, 48}),
              (std::vector<std::string>{"renderInContext ImageView", "drawImage {{8, 0}, {279, 48}} 279x48",
                                        "setFillColor white 1 1", "text \"Ads by\" {287, 12} Helvetica 9.5",
                                        "text \"AdMob\" {287, 24} Helvetica 9.5"}));

    // The tile: the bar's left pixel column drawn at every x of the width, the icon
    // bevelled over it at x 6.
    platform::GraphicsBeginImageContext({320, 48});
    AdMobSearchBar::drawTileBackground({320, 48}, ad->userImage(), *bar);
    auto tileOps = platform::GraphicsGetCurrentContext()->operations();
    platform::GraphicsEndImageContext();
    std::vector<std::string> expected;
    // One 1-pixel-wide draw for each of the 320 columns, then the icon's rounded clip, the icon at
    // (6, 23), and two bevel strokes.
    for (int x = 0; x < 320; ++x)
        expected.push_back("drawImage {{" + std::to_string(x) + ", 0}, {1, 48}} 1x48");
    for (const char* line : {"addRoundedRect {{6.5, 23.5}, {2, 2}} 7", "clip", "drawImage {{6, 23}, {2, 2}} 2x2",
                             "setStrokeColor white 0.4 1", "setStrokeColor white 0.937 1"})
        expected.push_back(line);
    // firstMissingInOrder returns "" when every expected line appears in order within tileOps,
    // with other lines allowed between. The front check requires the first column to be the very
    // first draw.
    EXPECT_EQ(firstMissingInOrder(tileOps, expected), "");
    EXPECT_EQ(tileOps.front(), expected.front());

    // Left of the icon the stretched strip shows the tinted bar's solid bottom.
    ASSERT_TRUE(view->searchAdImage() && view->searchAdImage()->image());
    auto pixels = view->searchAdImage()->image()->CGImage();
    // Pixel (2, 46) lies left of the icon near the bottom edge. It must match a pixel 20 points
    // inside the bar, showing the strip repeats the bar's column.
    auto left = pixels->pixel(2, 46);
    double inBar = bar->frame().origin.x + 20;
    EXPECT_NEAR(left.r, 113, 3);
    EXPECT_NEAR(left.b, 161, 3);
    EXPECT_EQ(pixels->pixel(int(inBar), 46), left);

    std::vector<std::string> shown;
    view->describeAttributes(shown);
    EXPECT_EQ(shown, (std::vector<std::string>{"kind=search", "text=\"Find it with Varnex\"", "line=\"Ads by AdMob\""}));
}

// Five forced redraws leave a single draw of the whole 320 x 48 picture, and the cpm pixel goes
// out once.
TEST_F(SearchAdViewTest, ItsPixelsGoOutOnceOverManyRedraws) {
    auto banner = loadedBanner(searchAdReply(R"("cpm_url":")" + admob.urlFor("/pixel/search") + "\""));
    auto view = searchViewOf(banner);
    ASSERT_TRUE(view);
    // No pixel has been sent before the view is first displayed.
    EXPECT_TRUE(admob.pixels().empty());
    for (int i = 0; i < 5; ++i) {
        view->setNeedsDisplay();
        view->displayIfNeeded();
    }
    EXPECT_EQ(view->contents()->operations(), std::vector<std::string>{"drawImage {{0, 0}, {320, 48}} 320x48"});
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !admob.pixels().empty(); }, 10));
    // After the first pixel arrives, settle lets any duplicate show up before the count of 1 is
    // checked.
    settle();
    ASSERT_EQ(admob.pixels().size(), 1u);
    EXPECT_EQ(admob.pixels()[0].path, "/pixel/search");
}

// With "21" and "22" the request carries both values. Without them, the ad's text stands in for
// the placeholder and the URL is "-".
TEST_F(SearchAdViewTest, ATapAsksForTheSearchPageWithThePlaceholderElseTheText) {
    struct Case {
        std::string extra, expected;
    };
    const Case cases[] = {
        {R"("21":"Search the web","22":"http://127.0.0.1:1/help")", "search Search the web http://127.0.0.1:1/help"},
        {"", "search Find it with Varnex -"},
    };
    for (const auto& c : cases) {
        host->events.clear();
        auto banner = loadedBanner(searchAdReply(c.extra));
        // The banner is put in a key, visible window so the tap at window point (100, 20) lands on
        // it.
        auto window = std::make_shared<platform::Window>();
        window->addSubview(banner);
        window->makeKeyAndVisible();
        auto view = searchViewOf(banner);
        ASSERT_TRUE(view);
        auto recorder = std::make_shared<SearchRequestRecorder>();
        // The recorder becomes the ad's delegate, so the search request made by the tap is
        // captured.
        view->ad()->setAdDelegate(recorder);
        platform::TouchDriver::tap(window, {100, 20});
        EXPECT_EQ(recorder->events, std::vector<std::string>{c.expected});
        EXPECT_TRUE(admob.clicks().empty());  // the click waits for the search
    }
}

// With a tile, the inner bar starts at x 8 and a tile view sits beneath it. Without one, the bar
// covers the whole frame and is the only subview.
TEST_F(SearchAdViewTest, TheLiveBarWithATileStartsRightOfTheIconWithoutOneCoversTheFrame) {
    auto icon = platform::Image::imageWithData(platform::dataFromString(testsupport::AdMobServer::iconPNG()));
    ASSERT_TRUE(icon);
    struct Case {
        std::shared_ptr<platform::Image> tile;
        platform::Rect barFrame;
        std::size_t subviews;
    };
    const Case cases[] = {{icon, {8, 0, 312, 44}, 2}, {nullptr, {0, 0, 320, 44}, 1}};
    for (const auto& c : cases) {
        AdMobSearchBar live({0, 0, 320, 44}, c.tile);
        const auto& inner = live.searchBar();
        EXPECT_EQ(inner->frame(), c.barFrame);
        ASSERT_EQ(live.subviews().size(), c.subviews);
        // In both cases the inner bar is the last subview, so it is drawn over the tile.
        EXPECT_EQ(live.subviews().back(), inner);
        EXPECT_EQ(inner->autoresizingMask(), unsigned(platform::ViewAutoresizing::FlexibleWidth));
        EXPECT_EQ(inner->tintColor(), platform::Color::blackColor());
        EXPECT_EQ(inner->traits().autocorrectionType, platform::TextAutocorrectionType::No);
        EXPECT_EQ(inner->traits().autocapitalizationType, platform::TextAutocapitalizationType::None);
        EXPECT_TRUE(inner->showsCancelButton());

        // Settings pass through to the inner bar, and each first-responder call returns true and
        // starts or stops its editing.
        live.setPlaceholder("Search the web");
        live.setText("ab");
        EXPECT_EQ(inner->placeholder(), "Search the web");
        EXPECT_EQ(live.text(), "ab");
        live.setShowsCancelButton(false);
        EXPECT_FALSE(inner->showsCancelButton());
        EXPECT_TRUE(live.becomeFirstResponder());
        EXPECT_TRUE(inner->isEditing());
        EXPECT_TRUE(live.resignFirstResponder());
        EXPECT_FALSE(inner->isEditing());
    }

    // The tile behind the bar: the black bar's left column stretched across, the icon at x 6.
    AdMobSearchBar live({0, 0, 320, 44}, icon);
    // The tile is the first subview and spans the full 320 x 44 frame.
    auto tile = std::dynamic_pointer_cast<platform::ImageView>(live.subviews().front());
    ASSERT_TRUE(tile && tile->image());
    EXPECT_EQ(tile->frame(), platform::Rect(0, 0, 320, 44));
    auto pixels = tile->image()->CGImage();
    // At three heights, column 300 equals column 2, so the leftmost column is repeated across the
    // width.
    for (int y : {1, 20, 43}) EXPECT_EQ(pixels->pixel(300, y), pixels->pixel(2, y)) << y;
    EXPECT_LE(pixels->pixel(300, 43).r, 2);  // the black bar's bottom
}

}  // namespace
}  // namespace admob_test
