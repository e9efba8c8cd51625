/*
 * Tests for the banner view and the API calls that create it. The fixture provides a screen inside
 * a window, a controllable clock with a heartbeat, a session and block builders. The banner helper
 * asks the parser for an ad by hook and by the parent's description, then creates the view, so
 * each parent view gets its own rotation of ads. The tests cover registration and removal of
 * banners, hiding until a complete hook arrives, layout for each orientation, timed refreshes that
 * pause while the banner is out of sight, impression results, the store confirmation request and
 * the release of a banner's ad when it is destroyed.
 */
#include <gmock/gmock.h>

#include "platform/device/device.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/responder_description.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_assignment.h"
#include "src/analytics/ads/flurry_ad_canvas_view_controller.h"
#include "src/analytics/ads/flurry_ad_view.h"
#include "src/analytics/flurry_protocol_data.h"
#include "tests/src/analytics/ads/ad_views_test.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

using testing::ElementsAre;
using testsupport::HTTPServerResponse;

class FlurryAdViewTest : public AdViewsTest {
protected:
    // The ad is fetched with the parent's description as its parent name, the same key that the
    // assignment uses for registered banners.
    std::shared_ptr<FlurryAdView> banner(bool autoRefresh = false, const std::string& orientation = "portrait",
                                         const std::string& hook = "home", std::shared_ptr<platform::View> parent = nullptr) {
        parent = parent ? parent : screen;
        return FlurryAdView::create(FlurryAdParser::fastAdWithHookParentName(hook, platform::responderDescription(*parent)), hook, 0, 380,
                                    parent, true, orientation, "portrait", autoRefresh);
    }
    // Returns 0 when the view holds no ad; every ad id in these tests is nonzero.
    static std::int64_t adId(const FlurryAdView& view) { return view.ad() ? view.ad()->adId : 0; }
};

// ---- The API

TEST_F(FlurryAdViewTest, WithTheAdSideDisabledAskingForABannerShowsTheAlertAndGivesNothing) {
    FlurryAPI::setAppCircleEnabled(false);
    // With the ad side disabled, no view is returned and a single alert with only a Cancel button
    // explains why.
    EXPECT_FALSE(FlurryAPI::getHookXLocYLocView("home", 0, 380, screen));
    auto alerts = platform::AlertView::visibleAlertViews();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "");
    EXPECT_EQ(alerts[0]->message(), "AppCircle is disabled. Please enable AppCircle from Flurry SDK before using AppCircle banners.");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "Cancel");
    alerts[0]->clickButtonAtIndex(0);
}

// Asking again with the same hook and parent returns the registered banner. Once it is removed,
// the next request builds a new view, and updateHook still works on the removed one.
TEST_F(FlurryAdViewTest, TheBannerOfAHookAndParentIsRegisteredUntilRemoved) {
    parse(homeBlock());
    auto delegate = std::make_shared<RecordingAdDelegate>();
    FlurryAPI::setAppCircleDelegate(delegate);
    auto first = std::dynamic_pointer_cast<FlurryAdView>(FlurryAPI::getHookXLocYLocView("home", 0, 380, screen));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superview(), screen);
    EXPECT_EQ(first->parentName(), platform::responderDescription(*screen));
    EXPECT_EQ(first->adDelegate(), delegate);
    EXPECT_EQ(FlurryAdAssignment::instance()->assignedBannerParentName("home", platform::responderDescription(*screen)), first);
    EXPECT_EQ(FlurryAPI::getHookXLocYLocView("home", 0, 380, screen), first);

    FlurryAPI::removeHook(first);
    EXPECT_FALSE(FlurryAdAssignment::instance()->assignedBannerParentName("home", platform::responderDescription(*screen)));
    EXPECT_NE(FlurryAPI::getHookXLocYLocView("home", 0, 380, screen), first);

    std::int64_t shown = adId(*first);
    FlurryAPI::updateHook(first);
    EXPECT_NE(adId(*first), shown) << "updateHook shows the next ad";
}

TEST_F(FlurryAdViewTest, DescriptionsNameTheClassAndStayWithTheObject) {
    std::string before = platform::responderDescription(*screen);
    // The description is the class name and the object's address, so moving the view does not
    // change it.
    EXPECT_THAT(before, testing::MatchesRegex("<View: 0x[0-9a-f]+>"));
    screen->setFrame({0, 20, 320, 460});
    EXPECT_EQ(platform::responderDescription(*screen), before);
    EXPECT_THAT(platform::responderDescription(*FlurryAdCanvasViewController::create()), testing::StartsWith("<FlurryAdCanvasViewController: 0x"));
}

// ---- Showing and layout

TEST_F(FlurryAdViewTest, ABannerStaysHiddenUntilACompleteHookArrives) {
    // The theme's portrait background (image 8) is missing: no hook record, no showing.
    parse(Writer()
              .images({{7, png(1)}, {9, png(3)}})
              .themes({{.themeId = 1, .sellMessage = "Try it", .portraitAdImageId = 8, .landscapeAdImageId = 9}})
              .hooks({{"home", 3, 1}})
              .ads(3, {{.adId = 101, .imageId = 7}}));
    // The banner takes its portrait frame of 320 by 48 at (0, 380) even though it has no ad.
    auto view = banner();
    EXPECT_EQ(view->frame(), platform::Rect(0, 380, 320, 48));
    EXPECT_TRUE(view->isHidden());
    EXPECT_TRUE(view->subviews().empty());

    parse(homeBlock());
    clock.advance(1);  // the heartbeat asks again
    EXPECT_FALSE(view->isHidden());
    EXPECT_NE(adId(*view), 0);
    EXPECT_EQ(view->alpha(), 1);
}

// The upper-case "LANDSCAPE" still gets the landscape layout, a 480 by 32 frame. Only in landscape
// is the advertiser label shown and the landscape background visible instead of the portrait one.
TEST_F(FlurryAdViewTest, TheSubviewsFollowTheThemeInEitherOrientation) {
    parse(homeBlock());
    struct Case {
        const char* orientation;
        platform::Rect frame, icon, appName, sellMessage, advertiser;
        bool advertiserShown;
        double appNameFontSize;
    } cases[] = {
        {"portrait", {0, 380, 320, 48}, {4, 4, 40, 40}, {50, 20, 260, 14}, {50, 2, 260, 18}, {50, 34, 260, 12}, false, 14},
        {"LANDSCAPE", {0, 380, 480, 32}, {2, 2, 28, 28}, {200, 2, 150, 28}, {40, 2, 150, 28}, {360, 2, 110, 28}, true, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto view = banner(false, c.orientation);
        ASSERT_EQ(view->subviews().size(), 6u);
        // The subviews are stacked in this order: icon, the two backgrounds, then the three
        // labels.
        EXPECT_THAT(view->subviews(), ElementsAre(view->icon(), view->landscapeBackground(), view->portraitBackground(),
                                                  view->sellMessageLabel(), view->appNameLabel(), view->advertiserLabel()));
        EXPECT_EQ(view->frame(), c.frame);
        EXPECT_EQ(view->icon()->frame(), c.icon);
        EXPECT_EQ(view->appNameLabel()->frame(), c.appName);
        EXPECT_EQ(view->sellMessageLabel()->frame(), c.sellMessage);
        EXPECT_EQ(view->advertiserLabel()->frame(), c.advertiser);
        EXPECT_EQ(!view->advertiserLabel()->isHidden(), c.advertiserShown);
        EXPECT_EQ(view->landscapeBackground()->isHidden(), !c.advertiserShown);
        EXPECT_EQ(view->portraitBackground()->isHidden(), c.advertiserShown);
        EXPECT_EQ(view->appNameLabel()->font().pointSize(), c.appNameFontSize);
        EXPECT_EQ(view->sellMessageLabel()->text(), "Try it");
        EXPECT_EQ(view->appNameLabel()->text(), "App");
        EXPECT_EQ(view->advertiserLabel()->text(), "Maker");
        // Frees the screen's assignments so that the second case gets a banner with the same ad
        // and the same texts.
        FlurryAdAssignment::instance()->removeAdsOnParentName(platform::responderDescription(*screen));
    }
}

// ---- Refreshes on the clock

TEST_F(FlurryAdViewTest, RefreshesComeAnIntervalAfterTheBannerIsSeenAndStopWhileItIsScrolledOut) {
    // Traced with the 20-second interval: the banner is seen at t=1, so it still shows 101 at
    // t=20.5 and shows 102 at t=21.5. After it is scrolled out and back, the heartbeat at t=83
    // sees it again and the next refresh falls at t=103. The wait starts from a full interval and
    // does not resume what was left.
    parse(homeBlock());
    auto scroller = std::make_shared<platform::ScrollView>(platform::Rect(0, 0, 320, 480));
    scroller->setContentSize({320, 2000});
    screen->addSubview(scroller);
    auto view = banner(true, "portrait", "home", scroller);
    EXPECT_EQ(adId(*view), 101);
    EXPECT_TRUE(view->refreshTimerPaused()) << "not on screen while it was made";

    clock.advance(1);  // seen at the heartbeat: the interval starts
    EXPECT_FALSE(view->refreshTimerPaused());
    clock.advance(19.5);
    EXPECT_EQ(adId(*view), 101);
    clock.advance(1);
    EXPECT_EQ(adId(*view), 102);

    scroller->setContentOffset({0, 1000});  // the banner's centre leaves the window
    clock.advance(1);
    EXPECT_TRUE(view->refreshTimerPaused());
    clock.advance(60);
    EXPECT_EQ(adId(*view), 102) << "no refresh while out of sight";

    scroller->setContentOffset({0, 0});
    clock.advance(1);  // the heartbeat half a second ago saw it again
    clock.advance(19);
    EXPECT_EQ(adId(*view), 102);
    clock.advance(1);
    EXPECT_EQ(adId(*view), 103);
}

TEST_F(FlurryAdViewTest, ARefreshThatFindsNothingKeepsTheViewsAndTheNextAdReusesTheImpression) {
    parse(block({{"home", 3, 1}}, {{.adId = 101, .imageId = 7}}));
    auto view = banner();
    auto impression = view->adImpression();
    // When the banner refreshes with a single ad, the ad it frees is the one it gets back, and it
    // counts as a new impression.
    view->refreshWithAd();  // the only ad is freed and given again
    EXPECT_EQ(adId(*view), 101);
    EXPECT_NE(view->adImpression(), impression) << "a new ad over a shown one is a new impression";

    // The second banner is made while the parser is offline. After the window's assignments are
    // removed it holds no ad, so its first refresh uses the impression that was created with the
    // view.
    FlurryAdParser::instance()->setInternetAvailable(false);
    auto second = banner(false, "portrait", "home", window);
    FlurryAdParser::instance()->setInternetAvailable(true);
    auto kept = second->adImpression();
    FlurryAdAssignment::instance()->removeAdsOnParentName(platform::responderDescription(*window));
    EXPECT_FALSE(second->ad());
    second->refreshWithAd();
    EXPECT_EQ(adId(*second), 101);
    EXPECT_EQ(second->adImpression(), kept) << "the first ad of a banner takes the impression made with it";
}

// ---- Impressions and taps

TEST_F(FlurryAdViewTest, ImpressionResultsReachTheSessionAndTheUpload) {
    // Traced results: 0 when made, 1 once the heartbeat sees the banner (and not again), 2 on a
    // tap. Don't Allow leaves 2; OK after a second tap gives 4, shows the network activity
    // indicator and becomes the last byte of the session's record.
    parse(homeBlock());
    auto view = banner();
    EXPECT_THAT(results(), ElementsAre(0));
    clock.advance(1);
    EXPECT_THAT(results(), ElementsAre(1));
    clock.advance(1);
    EXPECT_THAT(results(), ElementsAre(1)) << "seen once";

    platform::TouchDriver::tap(window, {160, 404});
    EXPECT_THAT(results(), ElementsAre(2));
    auto alerts = platform::AlertView::visibleAlertViews();
    ASSERT_EQ(alerts.size(), 1u);
    alerts[0]->clickButtonWithTitle("Don't Allow");
    EXPECT_THAT(results(), ElementsAre(2));

    platform::TouchDriver::tap(window, {160, 404});
    platform::AlertView::visibleAlertViews().at(0)->clickButtonWithTitle("OK");
    EXPECT_THAT(results(), ElementsAre(4));
    EXPECT_TRUE(platform::Application::sharedApplication()->isNetworkActivityIndicatorVisible());

    platform::Data record = session->data();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), 4) << "the impression's result closes the session's record";
}

// Click action 2 asks for the store confirmation even though the ad has canvas 55. OK then sends a
// GET whose query carries the key, canvas id, ad id, phone id, session start in milliseconds,
// impression time, the hook name as percent-encoded UTF-8 with %20 for the space, an empty cookie
// and the tap time in milliseconds.
TEST_F(FlurryAdViewTest, OKOnTheStoreConfirmationFollowsTheReferralAddressWithTheAdsQuery) {
    testsupport::LoopbackHTTPServer server;
    server.route("/getIPhoneApp.do", HTTPServerResponse::text(200, "store"));
    FlurryAPI::setAppStoreURL(server.url("/getIPhoneApp.do"));
    const std::string hook = "home page \xC3\xA9";
    parse(block({{hook, 3, 1}}, {{.adId = 101, .canvasId = 55, .imageId = 7}}).hookInfo({{hook, {{263, 2}}}}));
    auto view = banner(false, "portrait", hook);
    double tapped = platform::Date::now().seconds;
    platform::TouchDriver::tap(window, {160, 404});
    auto alerts = platform::AlertView::visibleAlertViews();
    ASSERT_EQ(alerts.size(), 1u) << "click action 2 asks for the store even with a canvas";
    EXPECT_EQ(alerts[0]->message(), "You will now be taken to the App Store. There is no obligation to purchase.");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "Don't Allow");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(1), "OK");
    alerts[0]->clickButtonWithTitle("OK");
    // Waits up to 10 seconds on the main run loop for the single request.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server.requestCount() == 1; }, 10));

    auto request = server.requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/getIPhoneApp.do");
    // Converts seconds to whole milliseconds, truncating any fraction, as the expected query does.
    auto ms = [](double seconds) { return std::to_string(std::int64_t(seconds * 1000)); };
    EXPECT_EQ(request.query, "apik=" + std::string(kKey) + "&cid=55&adid=101&pid=" + FlurrySession::phoneId() +
                                 "&sid=" + ms(session->startTime()->seconds) + "&its=" +
                                 std::to_string(view->adImpression()->timeIntervalSinceSessionStart()) +
                                 "&hid=home%20page%20%C3%A9&ac=&ats=" + ms(tapped));
}

// A canvas ad with an orientation starting with "landscape" uses the landscape canvas address and
// any other orientation uses the portrait one; a non-canvas ad uses the store address. Cookie
// bytes CA FE appear as ac=cafe in every case.
TEST_F(FlurryAdViewTest, TheCanvasOrientationPicksTheCanvasAddress) {
    FlurryAd ad;
    ad.adCookie = {0xCA, 0xFE};
    ad.adCookieSize = 2;
    auto impression = FlurryAdImpression::initWithHook("home");
    struct Case {
        bool canvas;
        const char* orientation;
        std::string base;
    } cases[] = {
        {true, "Portrait", FlurryAPI::canvasURL()},
        {true, "landscapeLeft", FlurryAPI::landscapeCanvasURL()},
        {false, "portrait", FlurryAPI::appStoreURL()},
    };
    for (const auto& c : cases) {
        std::string url =
            FlurryAdView::webUrlForCanvasHookAdAdImpressionCanvasOrientation(c.canvas, "home", ad, *impression, c.orientation);
        EXPECT_THAT(url, testing::StartsWith(c.base + "?apik=")) << c.orientation;
        EXPECT_THAT(url, testing::HasSubstr("&ac=cafe&")) << c.orientation;
    }
}

// Once the last reference goes out of scope the view is destroyed, so neither the heartbeat nor
// the refresh timer keeps it alive. Its ad is freed on the screen, and a new banner there gets ad
// 101 again.
TEST_F(FlurryAdViewTest, ABannerThatGoesAwayFreesItsAdAndHearsNoMoreHeartbeats) {
    parse(block({{"home", 3, 1}}, {{.adId = 101, .imageId = 7}}));
    std::weak_ptr<FlurryAdView> watch;
    {
        auto view = banner(true);
        watch = view;
        clock.advance(1);
        view->removeFromSuperview();
    }
    EXPECT_TRUE(watch.expired());
    clock.advance(30);  // neither the heartbeat nor a scheduled refresh reaches it
    auto again = banner();
    EXPECT_EQ(adId(*again), 101) << "its ad was freed on that screen";
}

}  // namespace
