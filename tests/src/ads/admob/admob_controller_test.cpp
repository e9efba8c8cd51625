// The banner's controller: refreshes on the clock, the flip that swaps a refreshed ad in,
// pausing while the application is inactive, the size check and centring, and clicks.
#include "platform/foundation/file_system.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/ui/application.h"
#include "platform/ui/view_animation.h"
#include "src/ads/admob/admob_last_click.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_single_ad_view.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

class ControllerTest : public BannerTest {
protected:
    // These are the ad requests the test server has received, counted over the whole test.
    std::size_t adRequests() const { return admob.adRequests().size(); }
    // The extra fields are added to an image reply with no pixel URLs.
    std::string imageBannerReply(const std::string& extra) const {
        return R"({"banner":")" + admob.urlFor("/static/iphone/img/banner.png") + R"(","6":"url","jsonp_url":")" +
               admob.urlFor("/click/c9") + "\"," + extra + "}";
    }
};

TEST_F(ControllerTest, AServerIntervalRefreshesOnTheClock) {
    auto banner = loadedBanner(textAdReply(admob, R"("refreshInterval":30)"));
    EXPECT_EQ(banner->controller()->refreshInterval(), 30);
    // One second short of the interval, only the first load has made a request.
    clock.advance(29);
    settle();
    EXPECT_EQ(adRequests(), 1u);
    clock.advance(1);
    // The second host event is the refresh, made exactly at 30 s.
    ASSERT_TRUE(runUntilEvents(2));
    EXPECT_EQ(host->events.back(), "refreshed");
    EXPECT_EQ(adRequests(), 2u);
    // At 60 s in total the next interval comes, and the third request with it.
    clock.advance(30);
    ASSERT_TRUE(runUntilEvents(3));
    EXPECT_EQ(adRequests(), 3u);
}

TEST_F(ControllerTest, AnIntervalOfZeroNeverRefreshesAndLocksOutTheHost) {
    auto banner = loadedBanner(textAdReply(admob, R"("refreshInterval":0)"));
    // Zero still counts as an interval from the server, so the clock never refreshes and the
    // host's own request is refused.
    EXPECT_TRUE(banner->controller()->hasServerSuppliedRefreshRate());
    clock.advance(600);
    banner->requestFreshAd();
    // The extra second gives a request time to start, if one were made.
    clock.advance(1);
    settle();
    EXPECT_EQ(adRequests(), 1u);
}

TEST_F(ControllerTest, WithoutAnIntervalTheHostRefreshesAtMostEveryTwelveSeconds) {
    auto banner = loadedBanner(textAdReply(admob));
    EXPECT_FALSE(banner->controller()->hasServerSuppliedRefreshRate());
    // With no interval from the server, 600 s pass with no refresh on the clock.
    clock.advance(600);
    settle();
    EXPECT_EQ(adRequests(), 1u);

    banner->requestFreshAd();
    ASSERT_TRUE(runUntilEvents(2));
    EXPECT_EQ(host->events.back(), "refreshed");

    platform::testing::LogCapture log;
    // Five seconds after the accepted request, the next one is refused and the log names the 12 s
    // spacing.
    clock.advance(5);
    banner->requestFreshAd();
    clock.advance(1);
    settle();
    EXPECT_EQ(adRequests(), 2u);
    EXPECT_TRUE(log.contains("<AdMob> Ad requests must be 12.000000 seconds apart.  Ignoring this request."));

    clock.advance(7);  // 13 s after the accepted one
    banner->requestFreshAd();
    ASSERT_TRUE(runUntilEvents(3));
    EXPECT_EQ(adRequests(), 3u);
}

TEST_F(ControllerTest, AnImageBannerIsNeverRefreshed) {
    auto banner = loadedBanner(imageBannerReply(R"("refreshInterval":30)"));
    EXPECT_EQ(banner->controller()->currentlyDisplayedAd()->medium(), kAdMobMediumImage);
    // 95 s spans three intervals of 30, and none of them brings a request.
    clock.advance(95);
    settle();
    EXPECT_EQ(adRequests(), 1u);
    EXPECT_FALSE(banner->controller()->loadingAd());
}

TEST_F(ControllerTest, ARefreshWhileOneLoadsIsDropped) {
    auto banner = loadedBanner(textAdReply(admob));
    banner->requestFreshAd();
    auto loading = banner->controller()->loadingAd();
    ASSERT_TRUE(loading);
    // 13 s is past the 12 s spacing, so only the load still in flight can be why the second
    // request is dropped.
    clock.advance(13);
    banner->requestFreshAd();
    EXPECT_EQ(banner->controller()->loadingAd(), loading);
    ASSERT_TRUE(runUntilEvents(2));
    settle();
    EXPECT_EQ(adRequests(), 2u);
    // The ad on show is the one that was loading; the dropped request made no second load.
    EXPECT_EQ(banner->controller()->currentlyDisplayedAd(), loading);
}

TEST_F(ControllerTest, ARefreshedAdFlipsInAndTheOldViewGoesWhenTheFlipEnds) {
    auto banner = loadedBanner(textAdReply(admob, R"("refreshInterval":30)"));
    // A weak pointer shows when the old view is freed without keeping it alive.
    std::weak_ptr<platform::View> oldView = banner->viewWithTag(1);
    ASSERT_FALSE(oldView.expired());
    auto firstAd = banner->controller()->currentlyDisplayedAd();
    // The list is emptied so that the search below finds the refresh's flip and no earlier
    // animation.
    platform::testing::clearRecordedAnimations();

    clock.advance(30);
    ASSERT_TRUE(runUntilEvents(2));
    std::shared_ptr<platform::RecordedAnimation> flip;
    // If more than one animation has the name, the last one recorded is taken.
    for (const auto& animation : platform::testing::recordedAnimations())
        if (animation->name == "newAdMobAd") flip = animation;
    ASSERT_TRUE(flip);
    EXPECT_EQ(flip->duration, AdMobController::kSwapDuration);
    EXPECT_EQ(flip->transition, int(platform::ViewAnimationTransition::FlipFromRight));

    // During the flip: the new view (tag 1) alone in the banner, not yet touchable; the old
    // one (tag 0) kept alive until the end.
    ASSERT_EQ(banner->subviews().size(), 1u);
    auto shown = std::dynamic_pointer_cast<AdMobSingleAdView>(banner->subviews()[0]);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->tag(), 1);
    EXPECT_EQ(shown->ad(), banner->controller()->currentlyDisplayedAd());
    EXPECT_NE(shown->ad(), firstAd);
    EXPECT_FALSE(shown->isUserInteractionEnabled());
    ASSERT_FALSE(oldView.expired());
    EXPECT_EQ(oldView.lock()->tag(), 0);
    // The old view has already given up its ad while it waits out the flip.
    EXPECT_FALSE(platform::pointerCast<AdMobSingleAdView>(oldView.lock())->ad());

    // When the swap duration has passed, the flip's end makes the new view touchable and frees the
    // old one.
    clock.advance(AdMobController::kSwapDuration);
    settle();
    EXPECT_TRUE(shown->isUserInteractionEnabled());
    EXPECT_TRUE(oldView.expired());
}

TEST_F(ControllerTest, AnInactiveApplicationPausesRefreshes) {
    auto banner = loadedBanner(textAdReply(admob, R"("refreshInterval":30)"));
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationWillResignActiveNotification);
    EXPECT_FALSE(banner->controller()->acceptingRequests());
    // Paused, three intervals of 30 s go by with no request.
    clock.advance(90);
    settle();
    EXPECT_EQ(adRequests(), 1u);

    center.post(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_TRUE(banner->controller()->acceptingRequests());
    // Within one interval after becoming active again, a refresh request is made.
    clock.advance(30);
    ASSERT_TRUE(runUntilEvents(2));
    EXPECT_EQ(adRequests(), 2u);
}

TEST_F(ControllerTest, TheAdHidesWhileTheBannerIsTooSmallAndSitsInItsMiddle) {
    auto banner = loadedBanner(textAdReply(admob));
    auto shown = banner->viewWithTag(1);
    ASSERT_TRUE(shown);
    platform::testing::LogCapture log;
    // 300 points is under the 320 minimum, so the ad is hidden and the size is logged.
    banner->setFrame(platform::Rect(0, 0, 300, 48));
    EXPECT_TRUE(shown->isHidden());
    EXPECT_TRUE(log.contains("<AdMob> Ad must be at least 320x48 (it is 300x48 pixels)."));
    banner->setFrame(platform::Rect(0, 0, 320, 50));
    EXPECT_FALSE(shown->isHidden());

    banner->layoutSubviews();
    // Centred: x is (320 - 320) / 2 = 0 and y is (50 - 48) / 2 = 1.
    EXPECT_EQ(shown->frame(), platform::Rect(0, 1, 320, 48));
    banner->setFrame(platform::Rect(0, 0, 360, 60));
    banner->layoutSubviews();
    // In 360 x 60 the ad sits at (360 - 320) / 2 = 20 and (60 - 48) / 2 = 6.
    EXPECT_EQ(shown->frame(), platform::Rect(20, 6, 320, 48));
}

TEST_F(ControllerTest, AFirstClickPostsTheTouchesAndASecondTapReplaysTheReply) {
    admob.setClickReply(R"({"redirect_url":"http://127.0.0.1:9/landing","acquisition_url":"http://127.0.0.1:9/acq"})");
    auto banner = loadedBanner(textAdReply(admob));
    auto adView = std::dynamic_pointer_cast<AdMobSingleAdView>(banner->viewWithTag(1));
    ASSERT_TRUE(adView);
    auto ad = adView->ad();
    // The touches are in the stored form: phase, x, y and time, under "interactions".
    platform::Value touches = platform::Value::dictionary(
        {{"interactions", platform::Value::array({platform::Value("0,10,20,0.500000"), platform::Value("1,10,20,0.600000")})}});

    // The touches are posted as the click's JSON body, and the ad stays in kClicking until the
    // reply comes.
    banner->controller()->clickWithData(*adView, touches);
    EXPECT_EQ(ad->state(), AdMobAd::kClicking);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ad->state() == AdMobAd::kReady; }, 10));
    auto clicks = admob.clicks();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].path, "/click/c123");
    EXPECT_EQ(clicks[0].body, R"({"interactions":["0,10,20,0.500000","1,10,20,0.600000"]})");
    EXPECT_EQ(clicks[0].header("Content-Type").value_or(""), "application/json");
    // The reply is kept in clickData, and the opener's URL list and acquisition URL come from it.
    EXPECT_EQ(ad->clickData()["redirect_url"].description(), "http://127.0.0.1:9/landing");
    EXPECT_EQ(ad->opener()->urlArray(), std::vector<std::string>{"http://127.0.0.1:9/landing"});
    EXPECT_EQ(ad->opener()->acquisitionURL().value_or(""), "http://127.0.0.1:9/acq");
    // The click is also written to the last-click file.
    EXPECT_TRUE(platform::fileExists(AdMobLastClick::path()));

    // A second click on the same ad sends no request; the kept reply is used again and the
    // opener's URL is unchanged.
    banner->controller()->click(*adView);
    settle();
    EXPECT_EQ(admob.clicks().size(), 1u);
    EXPECT_EQ(ad->state(), AdMobAd::kReady);
    EXPECT_EQ(ad->opener()->urlArray(), std::vector<std::string>{"http://127.0.0.1:9/landing"});
}

TEST_F(ControllerTest, AClickReplyWhoseTargetMakesNoURLFailsTheClickAndOpensNothing) {
    struct Case {
        std::string redirect;
        bool opens;
    };
    const Case cases[] = {{"", false}, {"not a url", false}, {"http://[::1", false}, {admob.urlFor("/pages/result"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        admob.setClickReply(R"({"redirect_url":")" + c.redirect + "\"}");
        // Each case clears the events and loads its own banner, so one case's click does not touch
        // the next.
        host->events.clear();
        auto banner = loadedBanner(textAdReply(admob));
        auto adView = std::dynamic_pointer_cast<AdMobSingleAdView>(banner->viewWithTag(1));
        auto ad = adView->ad();
        banner->controller()->click(*adView);
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ad->state() == AdMobAd::kReady; }, 10));
        // One second lets the opener bring up the page, if any.
        clock.advance(1);
        auto page = AdMobModalHelper::onScreenModalViewController();
        EXPECT_EQ(page != nullptr, c.opens);
        EXPECT_EQ(ad->opener()->urlArray().empty(), !c.opens);
        if (page) page->relinquishScreen();
        // The page gives up the screen, and two more seconds pass so it is gone before the next
        // case.
        clock.advance(2);
    }
}

TEST_F(ControllerTest, AnEmptyClickReplyLetsTheAdBeClickedAgain) {
    // After an empty reply the ad returns to kReady without counting as clicked, so the second
    // click posts a second request.
    admob.setClickReply("");
    auto banner = loadedBanner(textAdReply(admob));
    auto adView = std::dynamic_pointer_cast<AdMobSingleAdView>(banner->viewWithTag(1));
    auto ad = adView->ad();
    banner->controller()->click(*adView);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return ad->state() == AdMobAd::kReady; }, 10));
    EXPECT_FALSE(ad->clicked());
    banner->controller()->click(*adView);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return admob.clicks().size() == 2; }, 10));
}

TEST_F(ControllerTest, TheSizeChoosesTheFormat) {
    struct Case {
        platform::Size size;
        int format;
    };
    // 320 x 48 gives the bar format; 320 x 50 and 300 x 250 both give the view format, and every
    // banner has a clear background.
    for (const Case& c : {Case{{320, 48}, kAdMobFormatBar}, Case{{320, 50}, kAdMobFormatView}, Case{{300, 250}, kAdMobFormatView}}) {
        auto banner = newBanner(c.size);
        EXPECT_EQ(banner->controller()->format(), c.format) << c.size.description();
        EXPECT_EQ(banner->controller()->currentlyDisplayedAd()->format(), c.format);
        EXPECT_EQ(banner->backgroundColor(), platform::Color::clearColor());
    }
    // The banners live until their first request ends (here: an empty reply).
    EXPECT_TRUE(runUntilEvents(3));
}

}  // namespace
}  // namespace admob_test
