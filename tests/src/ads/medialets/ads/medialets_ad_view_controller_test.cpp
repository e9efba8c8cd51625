/*
 * Tests the controller that an ad view holds once an ad is shown. Ticks of the shared visibility
 * timer decide when the ad appears or disappears, count its one impression and send its tracking
 * pixels. Leaving the ad records an exit code and posts a viewed event. Click-throughs, expansion
 * and the touch rectangle are checked through the installed page hooks and touch tracking. Tests
 * that replace a page hook restore it before their checks, and several checks confirm the
 * application is not left ignoring touches.
 */
#include <gtest/gtest.h>

#include "platform/foundation/format.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/ads/medialets_ad_pages.h"
#include "src/ads/medialets/ads/mm_touch_tracking.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"
#include "tests/support/net/loopback_http_server.h"

using platform::Value;

class MedialetsAdViewControllerTest : public MedialetsAdViewTest {
protected:
    // Seeds "ad-1", prepares the view and returns the controller the view holds afterwards.
    std::shared_ptr<MedialetsAdViewController> showAd(const Value& control = Value::dictionary()) {
        seedAd("ad-1", control);
        EXPECT_TRUE(prepare());
        return adView->adVC();
    }
};

TEST_F(MedialetsAdViewControllerTest, TheFirstTickOnScreenAppearsAndCountsOneImpression) {
    auto controller = showAd();
    // The timer runs as soon as the controller exists, but nothing appears until the first tick.
    EXPECT_TRUE(MedialetsAdViewController::visibilityTimer());
    EXPECT_EQ(postedCount("MMADDidAppear"), 0u);

    tick();
    EXPECT_EQ(postedCount("MMADDidAppear"), 1u);
    EXPECT_TRUE(controller->visible());
    EXPECT_TRUE(controller->firstView());
    EXPECT_EQ(storedAd("ad-1")->impressions, 1);
    // The first visible tick also stamps the event's start time.
    EXPECT_FALSE(controller->event()->numberForKey("MMAdStartTimeKey").isNull());

    // A later tick while still visible posts no second notice and counts no second impression.
    tick();
    EXPECT_EQ(postedCount("MMADDidAppear"), 1u);
    EXPECT_EQ(storedAd("ad-1")->impressions, 1);
}

TEST_F(MedialetsAdViewControllerTest, TrackingPixelsAreSentOnceWithTheDeviceAndRandomValuesFilledIn) {
    testsupport::LoopbackHTTPServer server;
    // An empty 200 reply lets each pixel request finish.
    server.route("/pixel", testsupport::HTTPServerResponse::text(200, ""));
    auto controller = showAd(Value::dictionary(
        {{"trackingPixels", Value::array({Value(server.url("/pixel") + "?d=[MM_DEVICEID]&r=[MM_RANDOM]")})}}));

    tick();
    ASSERT_TRUE(server.waitForRequests(1));
    // The placeholders are replaced by the device ID and by the ad's random value printed as an
    // unsigned number.
    std::string expected = platform::format("/pixel?d=%@&r=%u", MedialetsAnalyticsManager::deviceID(),
                                            controller->ad()->randomValue);
    EXPECT_EQ(server.requests()[0].target, expected);
    EXPECT_EQ(server.requests()[0].method, "GET");

    // Covered, uncovered, shown again: still the one pixel.
    auto cover = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480));
    window->addSubview(cover);
    tick();
    cover->removeFromSuperview();
    tick();
    // Waits until no pixel request is in flight, within the limit of 20, so a late second request
    // would still be counted.
    platform::RunLoop::current().runUntil([] { return MedialetsAdViewController::trackingPixelsInFlight() == 0; }, 20);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(MedialetsAdViewControllerTest, CoveringAndUncoveringPostOneNotificationPerChange) {
    auto controller = showAd();
    tick();
    auto cover = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480));
    window->addSubview(cover);

    // Two ticks while covered post one disappear notice: changes are announced, not ticks.
    tick();
    tick();
    EXPECT_EQ(postedCount("MMADDidDisappear"), 1u);
    EXPECT_FALSE(controller->visible());

    cover->removeFromSuperview();
    tick();
    tick();
    // Uncovering posts a second appear notice, yet impressions stay at 1 because only the first
    // view counts one.
    EXPECT_EQ(postedCount("MMADDidAppear"), 2u);
    EXPECT_EQ(postedCount("MMADDidDisappear"), 1u);
    EXPECT_EQ(storedAd("ad-1")->impressions, 1);
}

TEST_F(MedialetsAdViewControllerTest, AHiddenAdViewIsNotTested) {
    auto controller = showAd();
    adView->setHidden(true);
    // A hidden view is skipped, so the first tick neither posts a notice nor marks the first view.
    tick();
    EXPECT_EQ(postedCount("MMADDidAppear"), 0u);
    EXPECT_FALSE(controller->firstView());
}

TEST_F(MedialetsAdViewControllerTest, TheUserDefaultsDecideTheVisibilityCheckBeforeTheInfoPlist) {
    struct Case {
        const char* name;
        Value defaultsValue;
        bool infoValue;
        bool checkDisabled;
    };
    // A defaults entry, when present, wins. NO keeps the check on despite the Info.plist's YES.
    // With no entry the Info.plist's YES turns it off, and defaults YES turns it off over an
    // Info.plist NO.
    for (const Case& c : {Case{"defaults NO over Info.plist YES", Value(false), true, false},
                          Case{"Info.plist YES alone", Value(), true, true},
                          Case{"defaults YES", Value(true), false, true}}) {
        SCOPED_TRACE(c.name);
        Value info = platform::testing::TempHome::defaultInfo();
        info.set("MMEnablePatch1", c.infoValue);
        home.writeInfoPlist(info);
        // Relaunching makes the rewritten Info.plist the one that is read.
        home.relaunch();
        if (c.defaultsValue.isNull())
            defaults()->removeObjectForKey("MMEnablePatch1");
        else
            defaults()->setObjectForKey(c.defaultsValue, "MMEnablePatch1");
        EXPECT_EQ(MedialetsAdViewController::adVisibilityCheckDisabled(), c.checkDisabled);
    }
}

TEST_F(MedialetsAdViewControllerTest, WithTheCheckDisabledTheFirstTickCountsTheImpressionEvenOffScreen) {
    defaults()->setObjectForKey(true, "MMEnablePatch1");
    auto controller = showAd();
    // A cover over the whole ad, which would keep it from being seen if the check ran.
    window->addSubview(std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480)));

    tick();
    tick();
    // With the check off, the impression is counted on the first tick although the ad is covered,
    // and no appear or disappear notice is posted.
    EXPECT_EQ(storedAd("ad-1")->impressions, 1);
    EXPECT_EQ(postedCount("MMADDidAppear"), 0u);
    EXPECT_EQ(postedCount("MMADDidDisappear"), 0u);
}

TEST_F(MedialetsAdViewControllerTest, TheExitCodeSaysHowTheAdLeftAndTheViewedEventIsTracked) {
    struct Case {
        const char* name;
        std::function<void(MedialetsAdViewController&)> leave;
        int exit;
    };
    // Exit codes: 1 for a click-through, 2 for unloading after a load, 3 for the ad dismissing
    // itself and 4 for the application ending.
    std::vector<Case> cases{
        {"unloaded after a load", [this](MedialetsAdViewController&) { adView->setAdVC(nullptr); }, 2},
        {"click-through into the browser",
         [this](MedialetsAdViewController& c) {
             c.showClickThroughInMiniBrowser("http://127.0.0.1:1/landing");
             adView->setAdVC(nullptr);
         },
         1},
        {"dismissed by the ad",
         [this](MedialetsAdViewController& c) {
             c.dismissAd();
             clock.advance(1.0);  // the fade's end unloads it
         },
         3},
        {"application terminates", [](MedialetsAdViewController&) { platform::Application::sharedApplication()->terminate(); }, 4},
    };
    std::vector<int> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores full opacity so that a fade left by an earlier case does not carry into the
        // next load.
        adView->setAlpha(1);
        seedAd("ad-1");
        ASSERT_TRUE(adView->loadAdWithIDParentID("ad-1", std::nullopt));
        auto controller = adView->adVC();
        // Read just before leaving, so exactly one viewed notification is expected for each case.
        std::size_t viewed = postedCount("MMADAdViewedNotification");
        c.leave(*controller);
        EXPECT_FALSE(controller->loaded());
        EXPECT_EQ(controller->event()->numberForKey("MMAdExit").intValue(), c.exit);
        EXPECT_EQ(postedCount("MMADAdViewedNotification"), viewed + 1);
        expected.push_back(c.exit);
    }
    // Exits are tracked in the order the cases ran.
    EXPECT_EQ(trackedExits(), expected);
    EXPECT_FALSE(platform::Application::sharedApplication()->isIgnoringInteractionEvents());
}

TEST_F(MedialetsAdViewControllerTest, AHostThatSaysNoKeepsADismissedAdOnScreen) {
    delegate->shouldHide = false;
    auto controller = showAd();
    controller->dismissAd();
    // After the fade time the ad is still loaded and opaque, and the delegate was asked exactly
    // once.
    clock.advance(1.0);
    EXPECT_TRUE(controller->loaded());
    EXPECT_EQ(adView->alpha(), 1);
    EXPECT_EQ(delegate->count("shouldHide"), 1u);
}

TEST_F(MedialetsAdViewControllerTest, TheBrowserRoadEndsTheIgnoringOfTouchesItBegan) {
    auto controller = showAd();
    auto application = platform::Application::sharedApplication();
    auto& pages = MedialetsAdPages::installed();
    const auto browser = pages.showEmbeddedBrowser;

    // With no embedded-browser page, the click-through gives up without leaving touches ignored.
    pages.showEmbeddedBrowser = nullptr;
    controller->showClickThroughInMiniBrowser("http://127.0.0.1:1/landing");
    EXPECT_FALSE(application->isIgnoringInteractionEvents());

    std::vector<std::string> shown;
    // The stub records the URL, the ad id and whether it was given this ad view, and reports the
    // browser as shown.
    pages.showEmbeddedBrowser = [&](const std::string& url, const std::optional<std::string>& adID,
                                    const std::shared_ptr<MedialetsAdView>& view, const std::shared_ptr<MedialetsEvent>&) {
        shown.push_back(url + " " + adID.value_or("") + (view == adView ? " in view" : ""));
        return true;
    };
    controller->showClickThroughInMiniBrowser("http://127.0.0.1:1/landing");
    pages.showEmbeddedBrowser = browser;
    EXPECT_EQ(shown, std::vector<std::string>{"http://127.0.0.1:1/landing ad-1 in view"});
    EXPECT_TRUE(application->isIgnoringInteractionEvents());  // the browser ends it once it is up
    // Ends the ignoring here so it does not carry into later tests.
    application->endIgnoringInteractionEvents();
}

TEST_F(MedialetsAdViewControllerTest, ExpandingNeedsAnExpandedPageAndHappensOnce) {
    int modalsMade = 0;
    auto installedPage = MedialetsAdPages::installed().expandModalAd;
    // The stub counts calls, returns an empty controller and ends the ignoring of touches itself,
    // so the last check can find none left.
    MedialetsAdPages::installed().expandModalAd = [&](MedialetsAdViewController&) {
        ++modalsMade;
        platform::Application::sharedApplication()->endIgnoringInteractionEvents();
        return std::make_shared<MedialetsAdViewController>();
    };
    auto plain = showAd();
    // Without an expanded main file there is nothing to expand: no modal is made and the event
    // gets no expand mark.
    plain->expandAd();
    EXPECT_EQ(modalsMade, 0);
    EXPECT_TRUE(plain->event()->numberForKey("MMAdExpand").isNull());

    seedAd("tall", Value::dictionary({{"expandedMainFile", "big.html"}, {"expandedWidth", 320}, {"expandedHeight", 480}}));
    ASSERT_TRUE(adView->loadAdWithIDParentID("tall", std::nullopt));
    auto expandable = adView->adVC();
    // Expanding through the view records an app-forced expansion, and the controller's own call
    // that follows makes no second modal.
    adView->expandAd();
    expandable->expandAd();
    MedialetsAdPages::installed().expandModalAd = installedPage;
    EXPECT_EQ(modalsMade, 1);
    EXPECT_TRUE(expandable->modalAdVC());
    EXPECT_FALSE(expandable->event()->numberForKey("MMAdAppForceExpand").isNull());
    EXPECT_TRUE(expandable->event()->numberForKey("MMAdExpand").isNull());
    EXPECT_FALSE(platform::Application::sharedApplication()->isIgnoringInteractionEvents());
}

TEST_F(MedialetsAdViewControllerTest, WithoutAModalPageExpandingLeavesNoTouchesIgnored) {
    seedAd("tall", Value::dictionary({{"expandedMainFile", "big.html"}, {"expandedWidth", 320}, {"expandedHeight", 480}}));
    ASSERT_TRUE(adView->loadAdWithIDParentID("tall", std::nullopt));
    // Takes the page out and keeps it so it can be put back after the call.
    auto installedPage = std::exchange(MedialetsAdPages::installed().expandModalAd, nullptr);
    adView->adVC()->expandAd();
    MedialetsAdPages::installed().expandModalAd = installedPage;
    // Without the page no modal is made, and expansion leaves touches accepted.
    EXPECT_FALSE(adView->adVC()->modalAdVC());
    EXPECT_FALSE(platform::Application::sharedApplication()->isIgnoringInteractionEvents());
}

TEST_F(MedialetsAdViewControllerTest, AClickThroughTheViewDoesNotTakeOverIsReportedAndTouchesPauseForTwoSeconds) {
    auto controller = showAd(Value::dictionary({{"clickThroughURLString", "http://127.0.0.1:1/shop"}}));
    // Showing the ad registers one touch-tracking entry on the controller's view.
    ASSERT_EQ(MMTouchTracking::entriesForView(*controller->view()).size(), 1u);

    // A click-through that does not take over the screen posts the click notice, records the URL
    // and removes the touch entry, which is registered again after 2 s.
    controller->performTouchAction();
    EXPECT_EQ(postedCount("MMADAdClickedNotification"), 1u);
    EXPECT_EQ(controller->event()->stringForKey("MMAdUrlString"), "http://127.0.0.1:1/shop");
    EXPECT_TRUE(MMTouchTracking::entriesForView(*controller->view()).empty());

    clock.advance(2.0);
    EXPECT_EQ(MMTouchTracking::entriesForView(*controller->view()).size(), 1u);
}

TEST_F(MedialetsAdViewControllerTest, TheTouchRectangleFollowsTheAdViewsSize) {
    auto controller = showAd();
    adView->setFrame(platform::Rect(0, 100, 300, 75));
    auto entries = MMTouchTracking::entriesForView(*controller->view());
    ASSERT_EQ(entries.size(), 1u);
    // The touch rectangle and the controller's view both take the ad view's 300x75 size at origin
    // 0,0, in the view's own coordinates.
    EXPECT_EQ(entries[0].rect, platform::Rect(0, 0, 300, 75));
    EXPECT_EQ(controller->view()->frame(), platform::Rect(0, 0, 300, 75));
}

// The timer is shared across controllers and stops once the last one is released.
TEST_F(MedialetsAdViewControllerTest, TheTimerStopsWhenTheLastControllerGoes) {
    showAd();
    ASSERT_TRUE(MedialetsAdViewController::visibilityTimer());
    adView->setAdVC(nullptr);
    EXPECT_FALSE(MedialetsAdViewController::visibilityTimer());
}
