/*
 * Tests the catalog canvas. FlurryAdCanvasTest builds on AdViewsTest: it routes the portrait
 * canvas, landscape canvas and store URLs to a loopback server and installs a recording delegate.
 * The page the server returns holds a store link and a relative link. parseWithDrawer puts "home"
 * on ad block 3 and five drawer hooks on block 4. open starts the catalog and fetches the page
 * controller from the canvas window's navigation controller. The tests check the window, the
 * impression results, the geometry, the drawer's limits and moves, store links, the failure cover,
 * pushed drawer pages, and hosting inside the app's own navigation controller.
 */
#include <gmock/gmock.h>

#include "platform/foundation/run_loop.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/web_view.h"
#include "platform/ui/responder_description.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_canvas_view.h"
#include "src/analytics/ads/flurry_ad_canvas_view_controller.h"
#include "src/analytics/ads/flurry_ad_delegate.h"
#include "src/analytics/ads/flurry_ad_list_view.h"
#include "src/analytics/ads/flurry_ad_view.h"
#include "tests/src/analytics/ads/ad_views_test.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

using testing::ElementsAre;
using testsupport::HTTPServerResponse;

class CanvasDelegate : public FlurryAdDelegate {
public:
    // Notes the latest impression's result at the moment display is announced, or -1 when the log
    // is empty. This lets a test compare it with the result after loading.
    void canvasWillDisplay(const std::string& hook) override {
        heard.push_back("display " + hook);
        auto log = FlurrySession::currentSession()->adLog();
        resultAtDisplay = log.empty() ? -1 : log.back()->adResult().longLongValue();
    }
    void canvasWillClose() override { heard.push_back("close"); }
    std::vector<std::string> heard;
    std::int64_t resultAtDisplay = -1;
};

class FlurryAdCanvasTest : public AdViewsTest {
protected:
    void SetUp() override {
        AdViewsTest::SetUp();
        server.route("/getCanvas.do", page());
        server.route("/getCanvasLandscape.do", page());
        server.route("/getIPhoneApp.do", HTTPServerResponse::text(200, "store"));
        FlurryAPI::setCanvasURL(server.url("/getCanvas.do"));
        FlurryAPI::setLandscapeCanvasURL(server.url("/getCanvasLandscape.do"));
        FlurryAPI::setAppStoreURL(server.url("/getIPhoneApp.do"));
        FlurryAPI::setAppCircleDelegate(delegate);
    }

    // The absolute link points at the store route with go=1, which the store-link test clicks. The
    // relative link is an ordinary page link.
    HTTPServerResponse page() const {
        return HTTPServerResponse::text(200,
                                        "<html><body><a href=\"" + server.url("/getIPhoneApp.do?go=1") +
                                            "\">Get</a> <a href=\"/more.html\">More</a></body></html>",
                                        "text/html");
    }

    // Hook "home" shows ad 101 with a canvas; the drawer's hooks share ad block 4, which
    // holds ad 101 too and `drawerAds` more.
    void parseWithDrawer(int drawerAds) {
        // Ad 101 sits in block 4 as well, so the drawer tests can check that the page's own ad is
        // left out.
        std::vector<Writer::Ad> drawer{{.adId = 101, .canvasId = 55, .imageId = 7}};
        for (int i = 1; i <= drawerAds; ++i) drawer.push_back({.adId = 200 + i, .canvasId = 60 + i, .imageId = 7});
        std::vector<Writer::Hook> hooks{{"home", 3, 1}};
        // The drawer hooks are named Flurry_Canvas_Hook_1 to _5.
        for (int k = 1; k <= 5; ++k) hooks.push_back({"Flurry_Canvas_Hook_" + std::to_string(k), 4, 1});
        parse(block(hooks, {{.adId = 101, .canvasId = 55, .imageId = 7}}).ads(4, drawer));
    }

    // Opens the catalog for "home" and waits until its page has loaded (unless loads are held).
    std::shared_ptr<FlurryAdCanvasViewController> open(const std::string& orientation = "portrait", bool wait = true) {
        FlurryAPI::openCatalogCanvasOrientation("home", orientation);
        auto canvas = FlurryAdCanvasViewController::canvasWindow();
        EXPECT_TRUE(canvas);
        if (!canvas) return nullptr;
        auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(canvas->subviews().at(0)->viewController());
        auto page = std::dynamic_pointer_cast<FlurryAdCanvasViewController>(navigation->topViewController());
        if (wait) {
            // The wait ends once the drawer exists or loading stops. Stopping covers a failed
            // load, which makes no drawer.
            EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return page->adListView() || !page->webView()->isLoading(); }, 10));
        }
        return page;
    }

    static std::vector<std::int64_t> drawerAdIds(const FlurryAdCanvasViewController& page) {
        std::vector<std::int64_t> ids;
        for (const auto& view : page.adListView()->subviews())
            if (auto row = std::dynamic_pointer_cast<FlurryAdCanvasView>(view)) ids.push_back(row->ad() ? row->ad()->adId : 0);
        return ids;
    }

    testsupport::LoopbackHTTPServer server;
    std::shared_ptr<CanvasDelegate> delegate = std::make_shared<CanvasDelegate>();
};

// The result is 2 when display is announced and 3 once the page is up. The canvas query carries
// the home ad's cid 55 and adid 101. Cancel hands key status back to the test window and hides the
// canvas.
TEST_F(FlurryAdCanvasTest, TheCatalogOpensAKeyWindowAboveTheStatusBarAndRecordsTheImpression) {
    parseWithDrawer(5);
    auto page = open();
    ASSERT_TRUE(page);
    auto canvas = FlurryAdCanvasViewController::canvasWindow();
    EXPECT_EQ(canvas->windowLevel(), platform::kWindowLevelStatusBar + 1);
    EXPECT_TRUE(canvas->isKeyWindow());
    EXPECT_EQ(delegate->resultAtDisplay, 2) << "tapped, before the page's view loads";
    EXPECT_EQ(page->adImpression()->adResult().longLongValue(), 3);
    EXPECT_THAT(delegate->heard, ElementsAre("display home"));
    auto request = server.requests().at(0);
    EXPECT_EQ(request.path, "/getCanvas.do");
    EXPECT_THAT(request.query, testing::HasSubstr("&cid=55&adid=101&"));
    EXPECT_EQ(page->webView()->alpha(), 1);
    EXPECT_EQ(page->title(), "Info");

    page->navBar()->topItem()->rightBarButtonItem()->sendAction();  // Cancel
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(canvas->isHidden());
    EXPECT_THAT(delegate->heard, ElementsAre("display home", "close"));
}

TEST_F(FlurryAdCanvasTest, PortraitAndLandscapeGeometry) {
    struct Case {
        const char* orientation;
        double bar;
        platform::Rect webView;
        int upper, lower;
        double placedY;  // where the drawer is placed under the web view
        double drawerY;  // where a full drawer then sits: in place in portrait, 96 points up in landscape
    } cases[] = {
        {"portrait", 44, {0, 44, 320, 311}, 211, 451, 335, 335},
        {"landscapeRight", 32, {0, 32, 480, 163}, 147, 291, 175, 195},
    };
    parseWithDrawer(5);
    // Held loads let the test see the page before loading: the web view is transparent and there
    // is no drawer until finishLoad. The default is restored afterwards for the other tests.
    platform::WebView::setHoldsLoadsByDefault(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto page = open(c.orientation, false);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->navBar()->frame(), platform::Rect(0, 0, c.webView.size.width, c.bar));
        EXPECT_EQ(page->webView()->frame(), c.webView);
        EXPECT_EQ(page->webView()->alpha(), 0) << "transparent until loaded";
        ASSERT_TRUE(page->webView()->finishLoad());
        ASSERT_TRUE(page->adListView());
        EXPECT_EQ(page->adListView()->upperLocationLimit(), c.upper);
        EXPECT_EQ(page->adListView()->lowerLocationLimit(), c.lower);
        EXPECT_EQ(page->adListView()->frame().origin.y, c.drawerY);
        EXPECT_EQ(page->webView()->frame().size.height, c.webView.size.height + c.drawerY - c.placedY)
            << "the web view follows every move of the drawer";
        page->cancel();
    }
    platform::WebView::setHoldsLoadsByDefault(false);
}

// With no rows the drawer sits hidden and untouchable at the portrait lower limit, 451.
TEST_F(FlurryAdCanvasTest, WithoutRowsTheDrawerIsHiddenAtItsLowerLimit) {
    parseWithDrawer(0);
    auto page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->adListView());
    EXPECT_TRUE(page->adListView()->isHidden());
    EXPECT_FALSE(page->adListView()->isUserInteractionEnabled());
    EXPECT_EQ(page->adListView()->frame().origin.y, 451);
}

// Each row lifts the upper limit by 48. In portrait, 5 rows give 211, 2 give 355 and 1 gives 403.
// In landscape, 3 rows give 147 and 2 give 195. The portrait drawer rests at 335, the landscape
// one at 195.
TEST_F(FlurryAdCanvasTest, TheDrawerShowsTheRowsPlacedAndNeverThePagesOwnAd) {
    struct Case {
        const char* orientation;
        int ads;
        std::size_t rows;
        int upper;
        double y;  // where the drawer sits after loading
    } cases[] = {
        {"portrait", 5, 5, 211, 335}, {"portrait", 2, 2, 355, 335}, {"portrait", 1, 1, 403, 335},
        {"landscapeLeft", 3, 3, 147, 195}, {"landscapeLeft", 2, 2, 195, 195},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.orientation) + " " + std::to_string(c.ads));
        parseWithDrawer(c.ads);
        auto page = open(c.orientation);
        ASSERT_TRUE(page);
        auto ids = drawerAdIds(*page);
        EXPECT_EQ(ids.size(), c.rows);
        EXPECT_THAT(ids, testing::Not(testing::Contains(101)));
        EXPECT_EQ(page->adListView()->upperLocationLimit(), c.upper);
        EXPECT_EQ(page->adListView()->frame().origin.y, c.y);
        EXPECT_FALSE(page->adListView()->isHidden());
        page->cancel();
    }
}

// Trace: a tap on the tab at 340 opens the drawer to the upper limit, 211, and a tap at 216 shuts
// it to 451. A drag up by 156 from 456 moves the drawer from 451 to 295. Drags past either end
// clamp to 211 or 451.
TEST_F(FlurryAdCanvasTest, TheDrawerFollowsTapsAndDragsWithinItsLimitsAndTheWebViewFollowsIt) {
    parseWithDrawer(5);
    auto page = open();
    ASSERT_TRUE(page);
    auto canvas = FlurryAdCanvasViewController::canvasWindow();
    auto drawer = page->adListView();
    auto web = page->webView();
    auto expectAt = [&](double y) {
        EXPECT_EQ(drawer->frame().origin.y, y);
        EXPECT_EQ(web->frame().size.height, 311 + (y - 335)) << "the page ends where the drawer begins";
    };
    expectAt(335);
    // The drawer's top is at 335, so 340 lands on its tab.
    platform::TouchDriver::tap(canvas, {160, 340});  // on the tab
    expectAt(211);
    platform::TouchDriver::tap(canvas, {160, 216});
    expectAt(451);
    platform::TouchDriver::drag(canvas, {160, 456}, {160, 300});
    expectAt(295);
    platform::TouchDriver::drag(canvas, {160, 300}, {160, 0});
    expectAt(211);
    platform::TouchDriver::drag(canvas, {160, 216}, {160, 479});
    expectAt(451);
}

// The store link is kept out of the web view. The page and drawer dim to 0.25 and stop taking
// touches, and the impression result becomes 4. The referral connection's request is the server's
// second, with the query kept.
TEST_F(FlurryAdCanvasTest, AStoreLinkDimsThePageAndFollowsTheReferral) {
    parseWithDrawer(5);
    auto page = open();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->webView()->clickLink(server.url("/getIPhoneApp.do?go=1"))) << "the page does not load it";
    EXPECT_EQ(page->webView()->alpha(), 0.25);
    EXPECT_EQ(page->adListView()->alpha(), 0.25);
    EXPECT_FALSE(page->webView()->isUserInteractionEnabled());
    EXPECT_FALSE(page->adListView()->isUserInteractionEnabled());
    EXPECT_EQ(page->adImpression()->adResult().longLongValue(), 4);
    ASSERT_TRUE(page->appStoreConnection());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server.requestCount() == 2; }, 10));
    EXPECT_EQ(server.requests().at(1).target, "/getIPhoneApp.do?go=1");
}

// Port 9 refuses the connection. Once the indicator stops, the cover shows a label and a Cancel
// button, and Cancel closes the canvas like the bar button does.
TEST_F(FlurryAdCanvasTest, AFailingPageOffersCancel) {
    parseWithDrawer(5);
    FlurryAPI::setCanvasURL("http://127.0.0.1:9/getCanvas.do");
    auto page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !page->loadingView()->isAnimating(); }, 10));
    std::shared_ptr<platform::Label> label;
    std::shared_ptr<platform::Button> cancel;
    // The label and button sit two levels down, inside the covers under the page view's first
    // subview.
    for (const auto& cover : page->view()->subviews().at(0)->subviews())
        for (const auto& view : cover->subviews()) {
            if (auto l = std::dynamic_pointer_cast<platform::Label>(view)) label = l;
            if (auto b = std::dynamic_pointer_cast<platform::Button>(view)) cancel = b;
        }
    ASSERT_TRUE(label && cancel);
    EXPECT_EQ(label->text(), "Internet unavailable");
    EXPECT_EQ(cancel->titleForState(platform::ControlState::Normal), "Cancel");
    cancel->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(FlurryAdCanvasViewController::canvasWindow()->isHidden());
}

// With the drawer opened to 211, a tap at 211 + 64 + 29 + 24 = 328 falls on its first row. That
// row pushes a second page whose bar holds two items and a "Back" button, and going back pops it.
TEST_F(FlurryAdCanvasTest, ADrawerAdOpensAPageOnTheCanvasAndBackReturns) {
    parseWithDrawer(5);
    auto page = open();
    ASSERT_TRUE(page);
    auto canvas = FlurryAdCanvasViewController::canvasWindow();
    auto navigation = page->navigationController();
    platform::TouchDriver::tap(canvas, {160, 340});  // open the drawer
    platform::TouchDriver::tap(canvas, {160, 211 + 64 + 29 + 24});  // its first row
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto second = std::dynamic_pointer_cast<FlurryAdCanvasViewController>(navigation->topViewController());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->navBar()->items().size(), 2u);
    EXPECT_EQ(second->navBar()->backButtonTitle(), "Back");
    second->navBar()->tapBackButton();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), page);
}

// A banner made with the host controller pushes the page onto that controller instead of a canvas
// window. The tap at 404 lies inside the banner, which starts at 380 and is 48 high. The bar holds
// only the page's own item, Cancel only pops, and no canvas window exists.
TEST_F(FlurryAdCanvasTest, OnAHostNavigationControllerThePageIsPushedAndCancelOnlyPopsIt) {
    parseWithDrawer(0);
    auto root = std::make_shared<platform::ViewController>();
    auto host = std::make_shared<platform::NavigationController>(root);
    window->addSubview(host->view());
    auto banner = FlurryAdView::create(FlurryAdParser::fastAdWithHookParentName("home", platform::responderDescription(*root)), "home", 0, 380,
                                       host, true, "portrait", "portrait", false);
    clock.advance(1);
    platform::TouchDriver::tap(window, {160, 404});
    ASSERT_EQ(host->viewControllers().size(), 2u);
    auto page = std::dynamic_pointer_cast<FlurryAdCanvasViewController>(host->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->navBar()->items(), std::vector<std::shared_ptr<platform::NavigationItem>>{page->navigationItem()});
    page->cancel();
    EXPECT_EQ(host->viewControllers().size(), 1u);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_FALSE(FlurryAdCanvasViewController::canvasWindow());
}

}  // namespace
