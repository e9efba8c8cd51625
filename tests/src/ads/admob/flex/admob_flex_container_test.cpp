// A flex ad in the banner: the first display pass, the touch-ignore duration, the touchable
// area, the click's gathered history (touches of the container and of tagged elements,
// the scroller's page records), and a landing page its web page opens before it is shown.
#include "platform/ui/screen_update.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_browser_controller.h"
#include "src/ads/admob/flex/admob_paging_scroll_view.h"
#include "tests/src/ads/admob/flex/admob_flex_test.h"

namespace admob_test {
namespace {

class FlexBannerTest : public BannerTest {
protected:
    // A banner showing a flex ad of `markup`, not yet in a window (so not yet drawn).
    std::shared_ptr<AdMobFlexAdContainerView> showFlexAd(const std::string& markup) {
        admob.setAdReply(R"({"6":"url","jsonp_url":")" + admob.urlFor("/click/flex") + R"(","cpm_url":")" +
                         admob.urlFor("/pixel/flex") + R"(","markup":)" + markup + "}");
        banner = newBanner();
        window->makeKeyAndVisible();
        clock.advance(0.01);
        auto ad = banner->controller()->currentlyDisplayedAd();
        if (!platform::RunLoop::main().runUntil([&] { return ad->flexAd() != nullptr; }, 10)) return nullptr;
        clock.advance(0.1);  // no assets: loaded a tenth of a second after the build
        if (host->events != std::vector<std::string>{"received"}) return nullptr;
        return std::dynamic_pointer_cast<AdMobFlexAdContainerView>(banner->viewWithTag(1));
    }
    // Puts the banner on screen and runs the display pass.
    void display() {
        window->addSubview(banner);
        platform::updateScreen();
    }
    std::size_t pixelRequests() const {
        std::size_t count = 0;
        for (const auto& request : admob.server().requests()) count += request.path == "/pixel/flex";
        return count;
    }

    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    std::shared_ptr<AdMobView> banner;
};

const char* kAnimatedMarkup =
    R"({"v":[{"t":"l","x":"Title","f":[0,0,100,20],"a":[{"t":"B","kp":"opacity","vt":"F"}]},)"
    R"({"t":"bg","f":[0,20,320,28],"a":[{"t":"B","kp":"position","vt":"P","tv":[160,30],"d":2}]}]})";

TEST_F(FlexBannerTest, TheFirstDisplayPassStartsTheAnimationsTogetherAndFiresThePixelOnce) {
    auto container = showFlexAd(kAnimatedMarkup);
    ASSERT_TRUE(container);
    platform::testing::clearRecordedAnimations();
    EXPECT_FALSE(container->dateOfFirstRender());
    display();
    EXPECT_EQ(container->dateOfFirstRender(), platform::Clock::now());
    std::vector<std::shared_ptr<platform::RecordedAnimation>> groups;
    for (const auto& recorded : platform::testing::recordedAnimations())
        if (recorded->layerAnimationKind == "group") groups.push_back(recorded);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_NE(groups[0]->transaction, 0);
    EXPECT_EQ(groups[0]->transaction, groups[1]->transaction);
    EXPECT_EQ(groups[1]->duration, 2);

    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return pixelRequests() == 1; }, 10));
    container->setNeedsDisplay();
    platform::updateScreen();
    settle();
    EXPECT_EQ(pixelRequests(), 1u);
    EXPECT_EQ(platform::testing::recordedAnimations().size(), 2u);
}

TEST_F(FlexBannerTest, WithoutTheTransactionFlagTheAnimationsStartOutsideOne) {
    std::string markup = kAnimatedMarkup;
    markup.insert(1, R"("ucat":0,)");
    auto container = showFlexAd(markup);
    ASSERT_TRUE(container);
    platform::testing::clearRecordedAnimations();
    display();
    auto recorded = platform::testing::recordedAnimations();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0]->transaction, 0);
    // The first render's pixel is on its way: let it end with the test.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return pixelRequests() == 1; }, 10));
    settle();
}

TEST_F(FlexBannerTest, AClickCarriesTheTaggedHistoriesOnceTheIgnoreDurationHasPassed) {
    auto container = showFlexAd(
        R"({"itid":2,"v":[{"t":"l","x":"Tagged","ut":"title","f":[0,0,100,20]},{"t":"l","x":"Plain","f":[100,0,100,20]},)"
        R"({"t":"p","f":[200,0,120,48],"p":[{"v":[]},{"v":[]},{"v":[]}]}]})");
    ASSERT_TRUE(container);
    display();  // the first render

    clock.advance(1);
    platform::TouchDriver::tap(window, {10, 10});  // the tagged label keeps it; the ad ignores it
    settle();
    EXPECT_TRUE(admob.clicks().empty());
    EXPECT_TRUE(container->userInteractionHistory().isNull());

    clock.advance(0.5);
    auto pages = std::dynamic_pointer_cast<AdMobPagingScrollView>(container->subviews()[2]);
    ASSERT_TRUE(pages);
    pages->scrollView()->dragToContentOffset({70, 0});   // past the middle of pages 0 and 1
    clock.advance(1);
    pages->scrollView()->dragToContentOffset({190, 0});  // past the middle of pages 1 and 2
    pages->scrollView()->releaseDrag();
    clock.advance(0.5);
    platform::TouchDriver::tap(window, {110, 5});  // the untagged label, at 3 s
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return admob.clicks().size() == 1; }, 10));

    auto body = jsonValue(admob.clicks()[0].body);
    const auto& interactions = body["interactions"];
    EXPECT_EQ(interactions.count(), 3u) << admob.clicks()[0].body;
    EXPECT_EQ(interactions["container"]["touches"].description(),
              jsonValue(R"(["0,110,5,3.000000","1,110,5,3.000000"])").description());
    EXPECT_EQ(interactions["title"]["touches"].description(),
              jsonValue(R"(["0,10,10,1.000000","1,10,10,1.000000"])").description());
    EXPECT_EQ(interactions["scroll"].description(), jsonValue(R"(["1,1.500000","2,2.500000"])").description());
    EXPECT_FALSE(interactions.contains(""));
}

TEST_F(FlexBannerTest, ATapOutsideTheTouchableAreaIsNotTheAds) {
    auto container = showFlexAd(R"({"ta":[0,0,160,48],"v":[{"t":"P","f":[0,0,320,48],"ut":"ground"}]})");
    ASSERT_TRUE(container);
    display();
    clock.advance(1);
    platform::TouchDriver::tap(window, {300, 20});
    settle();
    EXPECT_TRUE(admob.clicks().empty());
    EXPECT_TRUE(container->userInteractionHistory().isNull());
    platform::TouchDriver::tap(window, {100, 20});
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return admob.clicks().size() == 1; }, 10));
}

// A web page that says "ready" and at once opens the browser does so while the banner's
// first ad is still being built. The browser belongs to that banner all the same, as one
// opened from the ad on show does: it grows from it and gives the screen back to it.
TEST_F(FlexBannerTest, ABrowserOpenedWhileTheAdIsBuiltBelongsToTheBanner) {
    const std::string landing = admob.urlFor("/landing");
    admob.server().route("/flex/opens.html",
                         testsupport::HTTPServerResponse::text(
                             200,
                             "<html><head><script>var admob = { init: function() {"
                             "  location = 'admob://ready?success=true';"
                             "  location = 'admob://open?vars=' + encodeURIComponent("
                             "      'JSON.stringify({a: \"url\", u: \"" + landing + "\"})');"
                             "} };</script></head><body>ad</body></html>",
                             "text/html"));
    admob.setAdReply(R"({"6":"url","jsonp_url":")" + admob.urlFor("/click/flex") +
                     R"(","markup":{"v":[{"t":"wv","f":[0,0,320,48],"u":")" + admob.urlFor("/flex/opens.html") +
                     R"(","d":{}}]}})");
    window->makeKeyAndVisible();
    banner = newBanner();
    window->addSubview(banner);
    ASSERT_TRUE(runUntilEvents(1));
    auto browser = std::dynamic_pointer_cast<AdMobBrowserController>(AdMobModalHelper::onScreenModalViewController());
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->adView().get(), banner.get());
}

}  // namespace
}  // namespace admob_test
