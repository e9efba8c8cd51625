/*
 * Exercises how MedialetsAdView finds, installs and swaps ad view controllers, with the fixture's
 * seedAd putting ads in the cache and prepare claiming the view's slot. A cached, fitting ad is
 * loaded at once. With no such ad, the view watches kMMNewAdDidDownloadNotification until a
 * qualifying record arrives. Replacing or clearing the controller unloads the old one. Later tests
 * cover clip paths, parent/child event keys, nested full-screen notifications and size matching
 * for a named ad.
 */
#include <gtest/gtest.h>

#include "platform/foundation/user_defaults.h"
#include "platform/ui/graphics_context.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"

using platform::Value;

// With the manager shut down, prepare must fail before touching the view: slot type, key and
// controller stay empty and the frame keeps the fixture's 0,100,320,50.
TEST_F(MedialetsAdViewTest, PreparingWhileTrackingIsOffAnswersNoAndLeavesTheSlotAlone) {
    manager()->setShutdown(true);
    seedAd("ad-1");

    EXPECT_FALSE(prepare());
    EXPECT_EQ(adView->adSlotType(), 0);
    EXPECT_FALSE(adView->adSlotKey());
    EXPECT_FALSE(adView->adVC());
    EXPECT_EQ(adView->frame(), platform::Rect(0, 100, 320, 50));
}

TEST_F(MedialetsAdViewTest, PreparingWithACachedAdInstallsItsControllerAndReportsTheRendering) {
    seedAd("ad-1");

    EXPECT_TRUE(prepare());
    auto controller = std::dynamic_pointer_cast<TestAdViewController>(adView->adVC());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->ad()->adID, "ad-1");
    EXPECT_TRUE(controller->loaded());
    EXPECT_TRUE(adView->adIsCurrentlyLoaded());
    EXPECT_EQ(controller->view()->superview(), adView);
    EXPECT_EQ(postedCount("MMADDidLoad"), 1u);
    EXPECT_TRUE(storedAd("ad-1")->lastDisplayDate);
    EXPECT_EQ(controller->event()->stringForKey("MMAdSlot"), "home");

    // The rendering callback arrives later, so the run loop is pumped until the delegate hears it,
    // bounded at 5; the next check proves it came exactly once.
    platform::RunLoop::current().runUntil([&] { return delegate->count("didFinishRendering") > 0; }, 5);
    EXPECT_EQ(delegate->count("didFinishRendering"), 1u);
}

TEST_F(MedialetsAdViewTest, RefreshingAControllerLoadsAnAdIntoItsView) {
    // No ad is cached yet, so prepare fails; the ad seeded afterwards is then loaded into the view
    // through the waiting controller's refresh.
    EXPECT_FALSE(prepare());
    auto waiting = std::make_shared<TestAdViewController>();
    waiting->setAdView(adView);
    seedAd("ad-1");
    auto server = MedialetsAdServer::create();
    server->refreshAdViewController(*waiting);
    ASSERT_TRUE(adView->adVC());
    EXPECT_EQ(adView->adVC()->ad()->adID, "ad-1");
    server->refreshAdViewController(*std::make_shared<TestAdViewController>());  // no ad view: nothing to load
}

TEST_F(MedialetsAdViewTest, ASecondPrepareKeepsTheFirstSlotTypeAndItsFrame) {
    // Even a failed first prepare with type 1 fixes the frame at 300x50. A second prepare with
    // type 3 keeps that type and size but still replaces the key with "b".
    EXPECT_FALSE(adView->prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsLoadNow(1, std::string("a"), {}, {}, true));
    EXPECT_EQ(adView->frame().size, (platform::Size{300, 50}));
    adView->prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsLoadNow(3, std::string("b"), {}, {}, true);
    EXPECT_EQ(adView->adSlotType(), 1);
    EXPECT_EQ(adView->frame().size, (platform::Size{300, 50}));
    EXPECT_EQ(adView->adSlotKey(), "b");
}

TEST_F(MedialetsAdViewTest, AnAdWhoseControllerClassIsUnknownIsNotShownAndTheViewWaits) {
    // The avcClassName names a class that cannot be found, so the ad is skipped, the view keeps
    // watching, and the log carries the linker-flag message at least once.
    seedAd("ad-1", Value::dictionary({{"avcClassName", "NoSuchController"}}));

    EXPECT_FALSE(prepare());
    EXPECT_FALSE(adView->adVC());
    EXPECT_TRUE(adView->isWatchingForAd());
    EXPECT_GE(linesContaining("Failed to load class: Make sure -ObjC linker flag set: NoSuchController"), 1u);
}

// The notification's object is the new ad's record: the view hears it whoever sends it.
TEST_F(MedialetsAdViewTest, WithAnEmptyCacheTheFirstDownloadAfterWhichAnAdQualifiesLoadsIt) {
    EXPECT_FALSE(prepare());
    EXPECT_TRUE(adView->isWatchingForAd());

    // Slot type 5 does not qualify for this view, so the first notification changes nothing. The
    // second record qualifies, loads and ends the watch without any availability callback.
    auto elsewhere = seedAd("other-slot", Value::dictionary({{"adSlotType", 5}}));
    platform::NotificationCenter::defaultCenter().post(kMMNewAdDidDownloadNotification, elsewhere);
    EXPECT_FALSE(adView->adVC());
    EXPECT_TRUE(adView->isWatchingForAd());

    auto ad = seedAd("ad-1");
    platform::NotificationCenter::defaultCenter().post(kMMNewAdDidDownloadNotification, ad);
    ASSERT_TRUE(adView->adVC());
    EXPECT_EQ(adView->adVC()->ad()->adID, "ad-1");
    EXPECT_FALSE(adView->isWatchingForAd());
    EXPECT_EQ(delegate->count("didBecomeAvailable"), 0u);
}

TEST_F(MedialetsAdViewTest, ADelegateThatAnswersAvailabilityIsToldAndLoadsItself) {
    // A delegate that answers availability is told instead, and the view stops watching without
    // loading; loading waits for a later loadAdIfNeeded call.
    delegate->answersAvailability = true;
    EXPECT_FALSE(prepare());

    auto ad = seedAd("ad-1");
    platform::NotificationCenter::defaultCenter().post(kMMNewAdDidDownloadNotification, ad);
    EXPECT_EQ(delegate->count("didBecomeAvailable"), 1u);
    EXPECT_FALSE(adView->adVC());
    EXPECT_FALSE(adView->isWatchingForAd());

    EXPECT_TRUE(adView->loadAdIfNeeded());
    EXPECT_EQ(adView->adVC()->ad()->adID, "ad-1");
}

TEST_F(MedialetsAdViewTest, TheDeferredRoadLoadsTheAdWhenTheEmptyControllerFirstAppears) {
    seedAd("ad-1");

    // Passing false installs an empty controller and makes the view clear and non-opaque. The ad
    // itself is loaded on the first tick, when the controller appears and MMADDidAppear is posted.
    EXPECT_TRUE(prepare(false));
    ASSERT_TRUE(adView->adVC());
    EXPECT_FALSE(adView->adVC()->ad());
    EXPECT_EQ(adView->backgroundColor(), platform::Color::clearColor());
    EXPECT_FALSE(adView->isOpaque());

    tick();
    EXPECT_EQ(postedCount("MMADDidAppear"), 1u);
    ASSERT_TRUE(adView->adVC());
    ASSERT_TRUE(adView->adVC()->ad());
    EXPECT_EQ(adView->adVC()->ad()->adID, "ad-1");
    EXPECT_TRUE(adView->adVC()->loaded());
}

TEST_F(MedialetsAdViewTest, LoadingANewAdUnloadsTheOneShown) {
    seedAd("ad-1");
    ASSERT_TRUE(prepare());
    auto first = adView->adVC();

    // loadAd replaces the controller. The old one is unloaded, its view is removed from the ad
    // view, and MMADDidUnload is posted once.
    ASSERT_TRUE(adView->loadAd());
    EXPECT_NE(adView->adVC(), first);
    EXPECT_FALSE(first->loaded());
    EXPECT_FALSE(first->view()->superview());
    EXPECT_EQ(postedCount("MMADDidUnload"), 1u);
}

TEST_F(MedialetsAdViewTest, ClearingTheControllerUnloadsIt) {
    seedAd("ad-1");
    ASSERT_TRUE(prepare());
    auto controller = adView->adVC();

    // Clearing also unloads the old controller and detaches it both ways: it loses its ad view and
    // its view loses its superview.
    adView->setAdVC(nullptr);
    EXPECT_FALSE(controller->loaded());
    EXPECT_FALSE(controller->adView());
    EXPECT_FALSE(controller->view()->superview());
}

TEST_F(MedialetsAdViewTest, ClipTypesClipTheDrawingToACircleOrARoundedRectangle) {
    struct Case {
        int clipType;
        std::string path;
    };
    // In a 320x50 view the circle is 50 wide, centred at x = (320 − 50) / 2 = 135. The rounded
    // rectangle starts with an arc to the top middle, 160 = 320 / 2, with radius 10. The search
    // for "clip" starts at the path, so the clip must come after it.
    for (const Case& c : {Case{1, "addEllipseInRect {{135, 0}, {50, 50}}"}, Case{2, "addArcToPoint {0, 0} {160, 0} 10"}}) {
        SCOPED_TRACE(c.clipType);
        seedAd("ad-" + std::to_string(c.clipType), Value::dictionary({{"clipType", c.clipType}}));
        ASSERT_TRUE(adView->loadAdWithIDParentID("ad-" + std::to_string(c.clipType), std::nullopt));
        adView->setNeedsDisplay();
        adView->displayIfNeeded();
        ASSERT_TRUE(adView->contents());
        const auto& ops = adView->contents()->operations();
        auto path = std::find(ops.begin(), ops.end(), c.path);
        ASSERT_NE(path, ops.end());
        EXPECT_NE(std::find(path, ops.end(), "clip"), ops.end());
    }
}

TEST_F(MedialetsAdViewTest, AParentGivenToALoadByIDIsRecordedOnTheNewEvent) {
    seedAd("child");
    // The parent ID given to the load is stored on the new controller's event under
    // MMAdParentAdID.
    ASSERT_TRUE(adView->loadAdWithIDParentID("child", "parent"));
    EXPECT_EQ(adView->adVC()->event()->stringForKey("MMAdParentAdID"), "parent");
}

TEST_F(MedialetsAdViewTest, NestedFullScreenElementsSendOneStartAndOneEnd) {
    // The browser opens inside the interstitial, so full-screen start and end are sent only around
    // the interstitial. The browser's own events pass through with no second pair, and the blocker
    // count returns to zero.
    adView->willDisplayInterstitialAd();
    adView->didDisplayInterstitialAd();
    adView->willDisplayEmbeddedBrowser();
    adView->didDisplayEmbeddedBrowser();
    adView->willDismissEmbeddedBrowser();
    adView->didDismissEmbeddedBrowser();
    adView->willDismissInterstitialAd();
    adView->didDismissInterstitialAd();

    EXPECT_EQ(delegate->heard,
              (std::vector<std::string>{"willDisplayInterstitial", "willStartFullScreen", "didDisplayInterstitial",
                                        "didStartFullScreen", "willDisplayBrowser", "didDisplayBrowser",
                                        "willDismissBrowser", "didDismissBrowser", "willDismissInterstitial",
                                        "willEndFullScreen", "didDismissInterstitial", "didEndFullScreen"}));
    EXPECT_EQ(adView->blockers(), 0);
}

TEST_F(MedialetsAdViewTest, AGivenAdIsShownOnlyWhenItHasTheViewsSize) {
    seedAd("banner");
    seedAd("square", Value::dictionary({{"width", 300}, {"height", 250}}));

    // The 300x250 ad does not match the view's size, so the call fails without installing a
    // controller or starting a watch. The banner fits, loads, and sets key "article" and type 3.
    EXPECT_FALSE(adView->prepareWithadIDAdID("article", "square"));
    EXPECT_FALSE(adView->adVC());
    EXPECT_FALSE(adView->isWatchingForAd());

    EXPECT_TRUE(adView->prepareWithadIDAdID("article", "banner"));
    EXPECT_EQ(adView->adVC()->ad()->adID, "banner");
    EXPECT_EQ(adView->adSlotKey(), "article");
    EXPECT_EQ(adView->adSlotType(), 3);
}

TEST_F(MedialetsAdViewTest, AnAdLaunchedFromAnotherNamesItsParentAndChild) {
    seedAd("parent");
    seedAd("child");
    ASSERT_TRUE(adView->loadAdWithIDParentID("parent", std::nullopt));
    auto parent = adView->adVC();

    // Launching the child from the parent records the child on the parent's event. It then
    // replaces the view's controller with the child, whose event names the parent.
    EXPECT_TRUE(parent->downloadNewAdIntoBrowser("child", std::nullopt));
    EXPECT_EQ(parent->event()->stringForKey("MMAdChildAdID"), "child");
    EXPECT_EQ(adView->adVC()->ad()->adID, "child");
    EXPECT_EQ(adView->adVC()->event()->stringForKey("MMAdParentAdID"), "parent");
}
