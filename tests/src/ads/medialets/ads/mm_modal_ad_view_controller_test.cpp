/*
 * Exercises the modal controller that an expandable banner opens. It loads the ad's expanded page
 * into a web view, slides it up under a navigation bar, takes over the page bridge's delegate and
 * hands it back on collapse. FakeBridge replaces the bridge seam's hooks, so tests can see who the
 * delegate is, which orientation angles were sent and which link requests were judged.
 * showExpandableAd seeds and prepares the banner, expand opens the modal, and settle waits for the
 * load plus the 0.5-second slide. Tests then check frames, the status bar, interaction blocking
 * and delegate calls.
 */
#include "src/ads/medialets/ads/mm_modal_ad_view_controller.h"

#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/navigation_item.h"
#include "src/ads/medialets/ads/mm_cached_close_button.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/ads/mm_js_bridge_seam.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"

using platform::Value;

namespace {

// The page bridge as the expanded page sees it: its delegate, and what it was told.
struct FakeBridge {
    // Whatever the seam's setDelegate last stored. Tests also set it directly to stand for an
    // earlier delegate.
    std::weak_ptr<MedialetsAdViewController> delegate;
    // Angles in the order the bridge was told them.
    std::vector<int> angles;
    // Base path passed with each link request the bridge was asked to judge.
    std::vector<std::string> basePaths;
    // The answer that shouldStartLoad returns.
    bool allowLinks = false;

    // Each hook captures this, so the fixture's destructor clears the seam before this bridge goes
    // away.
    void install() {
        auto& seam = MMJSBridgeSeam::installed();
        seam.delegate = [this] { return delegate; };
        seam.setDelegate = [this](std::weak_ptr<MedialetsAdViewController> d) { delegate = std::move(d); };
        seam.getOrientation = [this](platform::WebView&, int angle) { angles.push_back(angle); };
        seam.shouldStartLoad = [this](platform::WebView&, const platform::URLRequest&, platform::WebViewNavigationType,
                                      MedialetsAdView&, const std::string& basePath) {
            basePaths.push_back(basePath);
            return allowLinks;
        };
    }
};

class MMModalAdViewControllerTest : public MedialetsAdViewTest {
protected:
    MMModalAdViewControllerTest() {
        bridge.install();
        // The ad's close-button skin is cached, so the ad qualifies.
        MMCachedCloseButton skin;
        skin.closebuttonName = "Corner";
        EXPECT_TRUE(MMCachedCloseButtonDatabase::sharedInstance()->insertCachedCloseButton(skin));
        platform::createDirectory(*skin.path());
    }
    ~MMModalAdViewControllerTest() override {
        // Drops the hooks that point into this fixture's bridge.
        MMJSBridgeSeam::installed() = {};
        // Switches that some tests turn on are turned off here, so they do not carry into later
        // tests.
        platform::WebView::setHoldsLoadsByDefault(false);
        platform::endGeneratingDeviceOrientationNotifications();
    }

    static std::shared_ptr<platform::Application> app() { return platform::Application::sharedApplication(); }

    // A banner that expands to a page of the given height from "expanded.html".
    std::shared_ptr<MedialetsAdViewController> showExpandableAd(int expandedHeight, Value extra = Value::dictionary()) {
        // Only keys the caller left null are filled in, so extra can override any default, as the
        // outside-folder road does with expandedMainFile.
        for (auto [key, value] : {std::pair<const char*, Value>{"expandedMainFile", "expanded.html"},
                                  {"expandedWidth", 320},
                                  {"expandedHeight", expandedHeight},
                                  {"displaysCloseButton", true},
                                  {"closeButtonLibID", "Corner"}})
            if (extra[key].isNull()) extra.set(key, value);
        seedAd("ad-1", extra);
        // The $$_ADID_$$ placeholder is expected to come out as the ad's id, which the first test
        // checks as "Expanded ad-1".
        platform::writeFileAtomically(MedialetsAdServer::cachedAdsFolderPath() + "/ad-1/expanded.html",
                                      "<html><body>Expanded $$_ADID_$$</body></html>");
        EXPECT_TRUE(prepare());
        return adView->adVC();
    }

    std::shared_ptr<MMModalAdViewController> expand() {
        adView->expandAd();
        // Null when the ad has no modal controller or it is of another type.
        return std::dynamic_pointer_cast<MMModalAdViewController>(adView->adVC()->modalAdVC());
    }

    // The page loaded and slid into place.
    void settle(const std::shared_ptr<MMModalAdViewController>& modal) {
        // Waits up to 5 seconds for the page to finish loading, then moves the clock 0.5 seconds
        // for the slide-up.
        platform::RunLoop::current().runUntil([&] { return !modal->webView()->isLoading(); }, 5);
        clock.advance(0.5);
    }

    FakeBridge bridge;
};

TEST_F(MMModalAdViewControllerTest, TheExpandedPageLoadsSlidesUpAndTakesTheBridge) {
    auto controller = showExpandableAd(300);
    // An earlier bridge delegate, which collapsing must restore.
    auto previous = std::make_shared<TestAdViewController>();
    bridge.delegate = previous;
    auto modal = expand();
    ASSERT_TRUE(modal);
    // Touches are blocked as soon as the page starts sliding up.
    EXPECT_TRUE(app()->isIgnoringInteractionEvents());
    EXPECT_EQ(bridge.delegate.lock(), modal);
    EXPECT_EQ(modal->view()->superview(), window);
    // The web view starts at y 180 with height 300, ending at 480. The 44-point bar sits directly
    // above it at 180 − 44 = 136.
    EXPECT_EQ(modal->webView()->frame(), platform::Rect(0, 180, 320, 300));
    EXPECT_EQ(modal->navigationBar()->frame(), platform::Rect(0, 136, 320, 44));
    EXPECT_EQ(modal->navigationBar()->topItem()->title(), "Advertisement");

    settle(modal);
    EXPECT_FALSE(modal->view()->isHidden());
    EXPECT_EQ(modal->view()->frame(), platform::Screen::bounds());
    EXPECT_NE(modal->webView()->stringByEvaluatingJavaScriptFromString("document.body.innerHTML").find("Expanded ad-1"),
              std::string::npos);
    EXPECT_EQ(delegate->count("willStartFullScreen"), 1u);
    EXPECT_EQ(delegate->count("didStartFullScreen"), 1u);
    EXPECT_FALSE(app()->isIgnoringInteractionEvents());
    EXPECT_FALSE(app()->isStatusBarHidden());  // 300 + 44 fits under the status bar

    // The bar's right button collapses the ad. Touches are blocked again for the slide-down, the
    // earlier delegate gets the bridge back, the banner forgets its modal controller and the event
    // records MMAdCollapse.
    modal->navigationBar()->topItem()->rightBarButtonItem()->sendAction();
    EXPECT_TRUE(app()->isIgnoringInteractionEvents());
    EXPECT_EQ(bridge.delegate.lock(), previous);
    EXPECT_FALSE(controller->modalAdVC());
    EXPECT_FALSE(controller->event()->numberForKey("MMAdCollapse").isNull());
    // After the 0.5-second slide-down the page leaves the window and touches return.
    clock.advance(0.5);
    EXPECT_FALSE(modal->view()->superview());
    EXPECT_EQ(delegate->count("didEndFullScreen"), 1u);
    EXPECT_FALSE(app()->isIgnoringInteractionEvents());
}

TEST_F(MMModalAdViewControllerTest, APageTallerThanTheSpaceBelowTheStatusBarHidesItUntilItCollapses) {
    showExpandableAd(420);  // 420 + 44 > 460
    auto modal = expand();
    settle(modal);
    EXPECT_TRUE(app()->isStatusBarHidden());
    // Dismissing gives the status bar back.
    modal->dismissAd();
    EXPECT_FALSE(app()->isStatusBarHidden());
}

TEST_F(MMModalAdViewControllerTest, OrientationChangesGoToTheBridge) {
    showExpandableAd(300);
    auto modal = expand();
    settle(modal);
    // Switched on here and switched off again in the fixture's destructor.
    platform::beginGeneratingDeviceOrientationNotifications();
    for (auto orientation : {platform::DeviceOrientation::LandscapeLeft, platform::DeviceOrientation::PortraitUpsideDown,
                             platform::DeviceOrientation::LandscapeRight, platform::DeviceOrientation::Portrait})
        platform::setDeviceOrientation(orientation);
    // One angle per orientation, in the order set: LandscapeLeft 90, PortraitUpsideDown 180,
    // LandscapeRight −90, Portrait 0.
    EXPECT_EQ(bridge.angles, (std::vector<int>{90, 180, -90, 0}));
}

TEST_F(MMModalAdViewControllerTest, LinksGoToTheBridgeAndAreRefusedWithoutAHostDelegate) {
    showExpandableAd(300);
    auto modal = expand();
    settle(modal);
    bridge.allowLinks = false;
    // The bridge refuses the link, and it was asked with the ad's cached folder as base path.
    EXPECT_FALSE(modal->webView()->clickLink("http://127.0.0.1:9/more"));
    ASSERT_EQ(bridge.basePaths.size(), 1u);
    EXPECT_EQ(bridge.basePaths[0], MedialetsAdServer::cachedAdsFolderPath() + "/ad-1");

    bridge.allowLinks = true;
    // With no host delegate the link is refused before the bridge is asked, so basePaths stays at
    // one even though the bridge would now allow it.
    adView->setDelegate({});
    EXPECT_FALSE(modal->webView()->clickLink("http://127.0.0.1:9/more"));
    EXPECT_EQ(bridge.basePaths.size(), 1u);
    // One warning line per refused click, two in all.
    EXPECT_EQ(linesContaining("Ad WebView got URL request and it shouldnt"), 2u);
}

TEST_F(MMModalAdViewControllerTest, ExpandingTwiceMakesOnePage) {
    showExpandableAd(300);
    auto modal = expand();
    // A second expandAd while a page is open reuses that page.
    adView->expandAd();
    EXPECT_EQ(adView->adVC()->modalAdVC(), modal);
    int pages = 0;
    // Counts the window's subviews that are the modal's view, so a duplicate page would give 2.
    for (const auto& view : window->subviews()) pages += view == modal->view();
    EXPECT_EQ(pages, 1);
}

// Every road gives the application its touches back.
TEST_F(MMModalAdViewControllerTest, TheApplicationTakesTouchesAgainOnEveryRoad) {
    struct Road {
        const char* name;
        std::function<void()> run;
    };
    // Each road leaves an ad behind. The loop resets the ad view's controller, its delegate and
    // load holding after each road, so the next road starts from the same state.
    const std::vector<Road> roads = {
        {"expanded and collapsed",
         [this] {
             showExpandableAd(300);
             auto modal = expand();
             settle(modal);
             modal->dismissAd();
             clock.advance(0.5);
         }},
        {"collapsed without a host delegate",
         [this] {
             showExpandableAd(300);
             adView->setDelegate({});
             auto modal = expand();
             settle(modal);
             modal->dismissAd();
             EXPECT_FALSE(modal->view()->superview());  // at once: no animation to wait for
         }},
        {"the page fails to load before it is shown",
         [this] {
             // Holding loads keeps the page loading until the test fails it by hand.
             platform::WebView::setHoldsLoadsByDefault(true);
             // A baseline, since earlier roads already sent willStartFullScreen.
             const std::size_t starts = delegate->count("willStartFullScreen");
             showExpandableAd(300);
             auto modal = expand();
             platform::RunLoop::current().runUntil([&] { return modal->webView()->isLoading(); }, 5);
             // A timeout before the page is shown must remove the modal, leave no blockers on the
             // ad view and send no full-screen start.
             modal->webView()->failLoad(platform::Error::withDescription("NSURLErrorDomain", -1001, "timed out"));
             clock.advance(0.5);
             EXPECT_FALSE(adView->adVC()->modalAdVC());
             EXPECT_EQ(adView->blockers(), 0);
             EXPECT_EQ(delegate->count("willStartFullScreen"), starts);
         }},
        {"the expanded file lies outside the ad's folder",
         [this] {
             // The expanded file climbs out of the ad's folder, so the page is refused and the
             // modal is gone within two half-second steps.
             showExpandableAd(300, Value::dictionary({{"expandedMainFile", "../ad-2/expanded.html"}}));
             auto modal = expand();
             clock.advance(0.5);
             clock.advance(0.5);
             EXPECT_FALSE(adView->adVC()->modalAdVC());
             EXPECT_FALSE(modal->view()->superview());
         }},
        {"the ad is dismissed while the page slides up",
         [this] {
             showExpandableAd(300);
             auto modal = expand();
             // Waits only for the load and not the 0.5-second slide, so the dismiss lands
             // mid-slide.
             platform::RunLoop::current().runUntil([&] { return !modal->webView()->isLoading(); }, 5);
             modal->dismissAd();
             clock.advance(0.5);
             clock.advance(0.5);
         }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        road.run();
        // Checked after every road, whichever way it ended.
        EXPECT_FALSE(app()->isIgnoringInteractionEvents());
        adView->setAdVC(nullptr);
        adView->setDelegate(delegate);
        platform::WebView::setHoldsLoadsByDefault(false);
    }
}

}  // namespace
