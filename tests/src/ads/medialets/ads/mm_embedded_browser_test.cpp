/*
 * Checks the shared in-ad browser that an ad's click-through opens: its layout on phone and pad
 * screens, its slide in and out with the ad-view delegate calls, load failures, history buttons,
 * how links are sorted and counted, bridge and launchAd links, the return of touches on every way
 * out, and the breadcrumb trail that reaches the uploaded event. The fixture seeds and prepares
 * ad-1 and holds web view loads, so each test finishes or fails the page itself. Teardown
 * dismisses the browser, because the same shared instance carries over to the next test.
 */
#include "src/ads/medialets/ads/mm_embedded_browser_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <variant>

#include "platform/foundation/file_system.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/page_message_gate.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"
#include "src/ads/medialets/ads/medialets_ad_pages.h"
#include "src/ads/medialets/ads/mm_bridge_page_bounds.h"
#include "src/ads/medialets/ads/mm_js_bridge.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"
#include "tests/support/links_out_run.h"

namespace {

using platform::Value;

class MMEmbeddedBrowserTest : public MedialetsAdViewTest {
protected:
    MMEmbeddedBrowserTest() {
        // The vetoing delegate records each delegate call it hears and gives the answer that a
        // test sets.
        vetoing = std::make_shared<VetoingAdViewDelegate>();
        delegate = vetoing;
        adView->setDelegate(delegate);
        seedAd("ad-1");
        EXPECT_TRUE(prepare());
        controller = adView->adVC();
        // Other tests of this program may have put their own pages in the hooks.
        MMEmbeddedBrowserController::installPages(MedialetsAdPages::installed());
        // Loads stay pending until finishLoad or failLoad; tests that need real navigation turn
        // this off.
        platform::WebView::setHoldsLoadsByDefault(true);
    }
    // Advancing 0.5 seconds lets the 0.3-second slide-out finish so the view unloads, and the
    // screen size is cleared for the next test.
    ~MMEmbeddedBrowserTest() override {
        platform::WebView::setHoldsLoadsByDefault(false);
        if (browser()->isViewLoaded()) {
            browser()->dismiss();
            clock.advance(0.5);
        }
        platform::Screen::setSize({});
    }

    // One instance serves every open, so the loop-based tests close it before each next case.
    static std::shared_ptr<MMEmbeddedBrowserController> browser() { return MMEmbeddedBrowserController::sharedInstance(); }
    static std::shared_ptr<platform::Application> application() { return platform::Application::sharedApplication(); }

    // The ad's click-through into the browser, up to the start of its load.
    void open(const std::string& url) {
        // The click-through queues part of its work, so one pass of the run loop brings the load
        // up to its start.
        controller->showClickThroughInMiniBrowser(url);
        settle();
    }
    // Runs the pending work once without moving the clock.
    void settle() { platform::RunLoop::current().runFor(0); }
    void waitForThePage() {
        // Waits up to 5 seconds for the web view to stop loading.
        platform::RunLoop::current().runUntil([] { return !browser()->webView()->isLoading(); }, 5);
    }

    // A page of the ad's own folder, the only local files the browser shows.
    platform::URL writePage(const std::string& name, const std::string& html) {
        // Writes into the ad's own folder from getPath, the only place whose file links the
        // browser will load.
        std::string path = platform::joinPath(*controller->getPath(), name);
        EXPECT_TRUE(platform::writeFileAtomically(path, html));
        return platform::URL::fileURLWithPath(path);
    }

    // Returns the first recorded animation with that name, or nullptr, so a test can check that an
    // animation ran.
    static std::shared_ptr<platform::RecordedAnimation> animationNamed(const std::string& name) {
        for (const auto& animation : platform::testing::recordedAnimations())
            if (animation->name == name) return animation;
        return nullptr;
    }

    // The browser tells failures apart by this description, so only the text changes from case to
    // case.
    static platform::Error loadError(const std::string& description) {
        return platform::Error("NSURLErrorDomain", -1005, Value::dictionary({{"NSLocalizedDescription", description}}));
    }

    // The ad event's breadcrumb URLs, oldest first.
    std::vector<std::string> breadcrumbURLs() const {
        std::vector<std::string> urls;
        for (const auto& crumb : controller->event()->breadcrumbs()) urls.push_back(crumb.url);
        return urls;
    }

    std::shared_ptr<VetoingAdViewDelegate> vetoing;
    std::shared_ptr<MedialetsAdViewController> controller;
};

// The root fills the 320 by 480 screen, and the web view takes 450 of it, leaving 30 for the
// toolbar. The request skips the local cache with a 30-second timeout. The page stays hidden
// (alpha 0) and touches stay off until the load ends, then the toolbar joins transformView and the
// spinner stops.
TEST_F(MMEmbeddedBrowserTest, AClickThroughOpensTheBrowserWithItsToolbarAndSpinner) {
    open("http://127.0.0.1:1/landing");
    auto b = browser();
    ASSERT_TRUE(b->isViewLoaded());
    EXPECT_EQ(b->view()->superview(), window);
    EXPECT_EQ(b->view()->frame(), platform::Rect(0, 0, 320, 480));
    EXPECT_EQ(b->urlString(), "http://127.0.0.1:1/landing");
    EXPECT_EQ(b->adID(), std::optional<std::string>("ad-1"));
    EXPECT_EQ(b->notifyDict(), Value::dictionary({{"MMAdUrlString", "http://127.0.0.1:1/landing"}, {"MMAdID", "ad-1"}}));
    // Opening the browser counts one exit on the ad's event.
    EXPECT_EQ(controller->event()->numberForKey("MMAdExit"), Value(1));
    EXPECT_TRUE(application()->isStatusBarHidden());
    EXPECT_TRUE(application()->isIgnoringInteractionEvents()) << "no taps while it slides in";

    EXPECT_EQ(b->webView()->frame(), platform::Rect(0, 0, 320, 450));
    EXPECT_EQ(b->webView()->request()->url().absoluteString(), "http://127.0.0.1:1/landing");
    EXPECT_EQ(b->webView()->request()->cachePolicy(), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
    EXPECT_EQ(b->webView()->request()->timeoutInterval(), 30);
    EXPECT_EQ(b->webView()->alpha(), 0);
    EXPECT_FALSE(b->toolbarView()->superview()) << "the toolbar comes with the page";
    EXPECT_EQ(b->toolbarView()->frame(), platform::Rect(0, 450, 320, 30));
    EXPECT_TRUE(b->toolbarView()->image());
    struct ButtonCase {
        std::shared_ptr<platform::Button> button;
        platform::Rect frame;
        bool enabled;
    } buttons[] = {{b->backButton(), {20, 0, 40, 30}, false},
                   {b->forwardButton(), {100, 0, 40, 30}, false},
                   {b->dismissButton(), {260, 0, 40, 30}, true}};
    for (const auto& c : buttons) {
        EXPECT_EQ(c.button->superview(), b->toolbarView());
        EXPECT_EQ(c.button->frame(), c.frame);
        EXPECT_EQ(c.button->isEnabled(), c.enabled);
        EXPECT_TRUE(c.button->currentImage());
    }
    EXPECT_TRUE(b->activityInd()->isAnimating());
    EXPECT_FALSE(b->loadingMsg()->isHidden());
    EXPECT_EQ(b->loadingMsg()->text(), "Loading...");

    ASSERT_TRUE(b->webView()->finishLoad("<p>landing</p>"));
    settle();
    EXPECT_EQ(b->webView()->alpha(), 1);
    EXPECT_EQ(b->toolbarView()->superview(), b->transformView());
    EXPECT_FALSE(application()->isIgnoringInteractionEvents());
    EXPECT_FALSE(b->activityInd()->isAnimating());
    EXPECT_TRUE(b->loadingMsg()->isHidden());
}

// A 768 by 1024 screen, in either orientation, gets the phone's layout scaled to the
// screen's shorter side (2.4 times), the larger "_iPad" images and the large screen's turns.
TEST_F(MMEmbeddedBrowserTest, OnAPadScreenThePhoneLayoutIsScaledWithThePadImages) {
    using platform::AffineTransform;
    using platform::InterfaceOrientation;
    using platform::Rect;
    // The pad cases use a scale of 2.4, which is 768 / 320. The toolbar is 30 × 2.4 = 72 high, so
    // the web view is 1024 − 72 = 952, and buttons are 96 wide at 48 and 240. Close sits 144 from
    // the right edge: 768 − 144 = 624, or 880 on its side. Landscape shifts by (768 − 1024) / 2 =
    // −128 and the phone by (480 − 320) / 2 = 80.
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        platform::Size screen;
        InterfaceOrientation orientation;
        Rect root, webView, toolbar, back, forward, close;
        platform::Size image, slice;
        AffineTransform turn;
    };
    const Case cases[] = {
        {"pad portrait", {768, 1024}, InterfaceOrientation::Portrait, {0, 0, 768, 1024}, {0, 0, 768, 952},
         {0, 952, 768, 72}, {48, 0, 96, 72}, {240, 0, 96, 72}, {624, 0, 96, 72}, {60, 44}, {4, 44},
         AffineTransform::identity()},
        {"pad upside down", {768, 1024}, InterfaceOrientation::PortraitUpsideDown, {0, 0, 768, 1024}, {0, 0, 768, 952},
         {0, 952, 768, 72}, {48, 0, 96, 72}, {240, 0, 96, 72}, {624, 0, 96, 72}, {60, 44}, {4, 44},
         AffineTransform::makeRotation(pi)},
        {"pad landscape right", {768, 1024}, InterfaceOrientation::LandscapeRight, {0, 0, 1024, 768}, {0, 0, 1024, 696},
         {0, 696, 1024, 72}, {48, 0, 96, 72}, {240, 0, 96, 72}, {880, 0, 96, 72}, {60, 44}, {4, 44},
         AffineTransform::makeRotation(3 * pi / 2).translate(-128, -128)},
        // The screen given sideways is the same pad.
        {"pad landscape left", {1024, 768}, InterfaceOrientation::LandscapeLeft, {0, 0, 1024, 768}, {0, 0, 1024, 696},
         {0, 696, 1024, 72}, {48, 0, 96, 72}, {240, 0, 96, 72}, {880, 0, 96, 72}, {60, 44}, {4, 44},
         AffineTransform::makeRotation(pi / 2).translate(128, 128)},
        // Against a phone on its side: unscaled, the phone's images and turn.
        {"phone landscape right", {320, 480}, InterfaceOrientation::LandscapeRight, {0, 0, 480, 320}, {0, 0, 480, 290},
         {0, 290, 480, 30}, {20, 0, 40, 30}, {100, 0, 40, 30}, {420, 0, 40, 30}, {40, 30}, {4, 30},
         AffineTransform{0, -1, 1, 0, -80, 80}},
    };
    // Rotation by pi leaves round-off in sine and cosine, so the matrix is compared within 1e-9
    // and the translation within 1e-6.
    auto near = [](const AffineTransform& a, const AffineTransform& b) {
        return std::abs(a.a - b.a) < 1e-9 && std::abs(a.b - b.b) < 1e-9 && std::abs(a.c - b.c) < 1e-9 &&
               std::abs(a.d - b.d) < 1e-9 && std::abs(a.tx - b.tx) < 1e-6 && std::abs(a.ty - b.ty) < 1e-6;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen size and the status bar orientation together choose the scale, the image set
        // and the turn.
        platform::Screen::setSize(c.screen);
        application()->setStatusBarOrientation(c.orientation);
        open("http://127.0.0.1:1/landing");
        auto b = browser();
        ASSERT_TRUE(b->isViewLoaded());
        EXPECT_EQ(b->view()->frame(), c.root);
        EXPECT_TRUE(near(b->transformView()->transform(), c.turn));
        EXPECT_EQ(b->webView()->frame(), c.webView);
        EXPECT_EQ(b->toolbarView()->frame(), c.toolbar);
        ASSERT_TRUE(b->toolbarView()->image());
        EXPECT_EQ(b->toolbarView()->image()->size(), c.slice);
        const std::pair<std::shared_ptr<platform::Button>, Rect> buttons[] = {
            {b->backButton(), c.back}, {b->forwardButton(), c.forward}, {b->dismissButton(), c.close}};
        for (const auto& [button, frame] : buttons) {
            EXPECT_EQ(button->frame(), frame);
            ASSERT_TRUE(button->imageForState(platform::ControlState::Normal));
            EXPECT_EQ(button->imageForState(platform::ControlState::Normal)->size(), c.image);
        }
        ASSERT_TRUE(b->backButton()->imageForState(platform::ControlState::Disabled));
        EXPECT_EQ(b->backButton()->imageForState(platform::ControlState::Disabled)->size(), c.image);
        // Only the phone case has a 480-wide web view, so that width picks the unscaled layout.
        const double scale = c.webView.size.width == 480 ? 1 : 2.4;
        EXPECT_EQ(b->activityInd()->frame().size, (platform::Size{40 * scale, 40 * scale}));
        EXPECT_EQ(b->activityInd()->center(), (platform::Point{c.root.size.width / 2, c.root.size.height / 2}));
        // The loading message sits 50 points, scaled, above the centre where the spinner is.
        EXPECT_EQ(b->loadingMsg()->center(),
                  (platform::Point{c.root.size.width / 2, c.root.size.height / 2 - 50 * scale}));

        b->dismiss();
        // 0.31 seconds passes the 0.3-second slide, so the next case finds the browser unloaded.
        clock.advance(0.31);
        ASSERT_FALSE(b->isViewLoaded());
    }
}

// For both starting states of the status bar, the browser slides in and out over 0.3 seconds,
// ease-out, by changing transformView's frame. The will and did calls come on either side of each
// slide, the blocker count is 1 while shown, and the status bar returns to its earlier state.
TEST_F(MMEmbeddedBrowserTest, ItSlidesInAndOutInAThirdOfASecondTellingTheAdView) {
    for (bool hiddenBefore : {false, true}) {
        SCOPED_TRACE(hiddenBefore ? "status bar hidden before" : "status bar shown before");
        application()->setStatusBarHidden(hiddenBefore);
        vetoing->heard.clear();
        platform::testing::clearRecordedAnimations();
        open("http://127.0.0.1:1/landing");
        auto shown = animationNamed("showEmbeddedBrowser");
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->duration, 0.3);
        EXPECT_EQ(shown->curve, int(platform::ViewAnimationCurve::EaseOut));
        EXPECT_TRUE(shown->changeOf(browser()->transformView().get(), "frame"));
        EXPECT_EQ(vetoing->count("willDisplayBrowser"), 1u);
        EXPECT_EQ(vetoing->count("didDisplayBrowser"), 0u);
        clock.advance(0.31);
        EXPECT_EQ(vetoing->count("didDisplayBrowser"), 1u);
        EXPECT_EQ(adView->blockers(), 1);

        browser()->webView()->finishLoad("<p>landing</p>");
        browser()->dismissButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
        EXPECT_EQ(vetoing->count("willDismissBrowser"), 1u);
        auto gone = animationNamed("dismissEmbeddedBrowser");
        ASSERT_TRUE(gone);
        EXPECT_EQ(gone->duration, 0.3);
        EXPECT_EQ(gone->curve, int(platform::ViewAnimationCurve::EaseOut));
        EXPECT_EQ(application()->isStatusBarHidden(), hiddenBefore);
        // Close is disabled as soon as the slide-out begins.
        EXPECT_FALSE(browser()->dismissButton()->isEnabled());
        EXPECT_TRUE(browser()->isViewLoaded()) << "still sliding away";
        clock.advance(0.31);
        EXPECT_FALSE(browser()->isViewLoaded());
        EXPECT_EQ(vetoing->count("didDismissBrowser"), 1u);
        EXPECT_EQ(adView->blockers(), 0);
        EXPECT_FALSE(application()->isIgnoringInteractionEvents());
    }
}

// "Frame load interrupted" and an empty description are ignored, leaving the page hidden with its
// spinner. "Plug-in handled load" shows the page without an alert. Any other failure shows the
// page and an alert carrying the description, and its OK closes the browser.
TEST_F(MMEmbeddedBrowserTest, LoadFailuresAreToldApartByTheirDescriptions) {
    struct Case {
        const char* description;
        bool pageShown;
        bool alert;
    } cases[] = {
        {"Frame load interrupted", false, false},
        {"Plug-in handled load", true, false},
        {"", false, false},
        {"The network connection was lost.", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        open("http://127.0.0.1:1/landing");
        auto b = browser();
        ASSERT_TRUE(b->webView()->failLoad(loadError(c.description)));
        settle();
        EXPECT_EQ(b->webView()->alpha(), c.pageShown ? 1 : 0);
        EXPECT_EQ(b->activityInd()->isAnimating(), !c.pageShown) << "a page that is not shown keeps its spinner";
        auto alerts = platform::AlertView::visibleAlertViews();
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts[0]->title(), "Couldn't load web page");
            EXPECT_EQ(alerts[0]->message(), c.description);
            ASSERT_TRUE(alerts[0]->clickButtonWithTitle("OK"));
            EXPECT_TRUE(b->dismissed()) << "dismissing the alert closes the browser";
        } else {
            EXPECT_FALSE(b->dismissed());
            b->dismiss();
        }
        clock.advance(0.31);
        EXPECT_FALSE(b->isViewLoaded());
        // After either kind of close, no alert is left showing.
        EXPECT_TRUE(platform::AlertView::visibleAlertViews().empty()) << "closing reports no failure of its own";
        EXPECT_FALSE(application()->isIgnoringInteractionEvents());
    }
}

// Loads are real here. Following a link enables back; going back swaps which of the two buttons is
// enabled, and going forward swaps them again.
TEST_F(MMEmbeddedBrowserTest, BackAndForwardFollowTheHistory) {
    platform::WebView::setHoldsLoadsByDefault(false);
    writePage("b.html", "<p>second</p>");
    auto first = writePage("a.html", "<a href='b.html'>next</a>");
    open(first.absoluteString());
    waitForThePage();
    auto b = browser();
    EXPECT_FALSE(b->backButton()->isEnabled());
    EXPECT_FALSE(b->forwardButton()->isEnabled());
    ASSERT_TRUE(b->webView()->clickLink("b.html"));
    waitForThePage();
    EXPECT_TRUE(b->backButton()->isEnabled());
    EXPECT_FALSE(b->forwardButton()->isEnabled());
    b->backButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    waitForThePage();
    EXPECT_FALSE(b->backButton()->isEnabled());
    EXPECT_TRUE(b->forwardButton()->isEnabled());
    b->forwardButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    waitForThePage();
    EXPECT_TRUE(b->backButton()->isEnabled());
    EXPECT_FALSE(b->forwardButton()->isEnabled());
}

// Known hosts and schemes are matched ignoring case, counted under their own key and handed to the
// application. A registered scheme counts as ExternalApp. An unregistered scheme is still handed
// out but also loads inside, uncounted. Plain http and the ad's own files load inside, and other
// file links are refused and logged.
TEST_F(MMEmbeddedBrowserTest, LinksAreSortedAndCounted) {
    open("http://127.0.0.1:1/landing");
    application()->setCanOpenScheme("fancyapp", true);
    const std::string folder = *controller->getPath();
    struct Case {
        std::string link;
        bool loadsInside;
        const char* countedKey;  // nullptr: nothing counted
        bool leaves;             // the application was asked to open it
    } cases[] = {
        {"http://music.example.com/album/1", false, "MMAdClickThru_MusicStore", true},
        {"https://apps.example.com/app/2", false, "MMAdClickThru_AppStore", true},
        {"http://www.video.example.com/watch?v=3", false, "MMAdClickThru_YouTube", true},
        {"http://MAPS.example.com/?q=paris", false, "MMAdClickThru_GoogleMaps", true},
        {"mailto:someone@mail.example", false, "MMAdClickThru_Email", true},
        {"sms:5551234", false, "MMAdClickThru_SMS", true},
        {"tel:5551234", false, "MMAdClickThru_Phone", true},
        {"TEL:5551234", false, "MMAdClickThru_Phone", true},
        {"fancyapp://open?x=1", false, "MMAdClickThru_ExternalApp", true},
        {"otherapp://open", true, nullptr, true},
        {"http://127.0.0.1:1/next", true, nullptr, false},
        {platform::URL::fileURLWithPath(folder + "/page.html").absoluteString(), true, nullptr, false},
        // Only the ad's own files: a landing page cannot open the app's other files.
        {"file:///tmp/page.html", false, nullptr, false},
        {"FILE:///etc/passwd", false, nullptr, false},
        {platform::URL::fileURLWithPath(folder + "/../../Library").absoluteString(), false, nullptr, false},
    };
    auto b = browser();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto event = controller->event();
        Value before = c.countedKey ? event->numberForKey(c.countedKey) : Value();
        std::size_t opened = application()->openedURLs().size();
        auto request = platform::URLRequest(*platform::URL::URLWithString(c.link));
        // The tap marks this decision as a reader's click, which the last test shows a link needs
        // before it can leave the app.
        platform::ReaderTap tap;  // a clicked link is the reader's, as the web view asks it
        EXPECT_EQ(b->webViewShouldStartLoadWithRequestNavigationType(*b->webView(), request,
                                                                    platform::WebViewNavigationType::LinkClicked),
                  c.loadsInside);
        if (c.countedKey) {
            EXPECT_EQ(event->numberForKey(c.countedKey).intValue(), before.intValue() + 1);
        }
        EXPECT_EQ(application()->openedURLs().size(), opened + (c.leaves ? 1 : 0));
        // Every link checked, including refused ones, becomes the newest breadcrumb.
        EXPECT_EQ(breadcrumbURLs().back(), request.url().absoluteString()) << "every link is a breadcrumb";
        EXPECT_FALSE(b->dismissed());
        // The refusal line is expected only for file links that did not load.
        bool refusedFile = c.link.starts_with("file") || c.link.starts_with("FILE");
        refusedFile = refusedFile && !c.loadsInside;
        EXPECT_EQ(log.contains("refused a page outside the ad: " + c.link), refusedFile);
    }
}

// When the host's delegate answers false, the link is not loaded, it is counted as CustomApp, and
// the browser closes with touches restored.
TEST_F(MMEmbeddedBrowserTest, TheHostMayTakeALinkAndTheBrowserCloses) {
    open("http://127.0.0.1:1/landing");
    vetoing->answer = false;
    auto b = browser();
    auto request = platform::URLRequest(*platform::URL::URLWithString("http://127.0.0.1:1/for-the-host"));
    EXPECT_FALSE(b->webViewShouldStartLoadWithRequestNavigationType(*b->webView(), request,
                                                                   platform::WebViewNavigationType::LinkClicked));
    EXPECT_EQ(controller->event()->numberForKey("MMAdClickThru_CustomApp"), Value(1));
    EXPECT_TRUE(b->dismissed());
    EXPECT_FALSE(application()->isIgnoringInteractionEvents());
}

// With no app for the scheme, the bridge's alternate link is taken once, so it is cleared, and it
// is loaded in the browser. Stopping the current load raises no alert.
TEST_F(MMEmbeddedBrowserTest, AnAppThatCannotOpenFallsBackToTheLaunchsAlternateLink) {
    open("http://127.0.0.1:1/landing");
    auto bridge = MMJSBridge::sharedInstance();
    bridge->setAlternateURL("http://127.0.0.1:1/alternate");
    auto b = browser();
    auto request = platform::URLRequest(*platform::URL::URLWithString("missingapp://launch"));
    EXPECT_FALSE(b->webViewShouldStartLoadWithRequestNavigationType(*b->webView(), request,
                                                                    platform::WebViewNavigationType::LinkClicked));
    EXPECT_FALSE(bridge->getAlternateURL()) << "the alternate link is taken";
    EXPECT_EQ(b->urlString(), "http://127.0.0.1:1/alternate");
    EXPECT_EQ(b->webView()->request()->url().absoluteString(), "http://127.0.0.1:1/alternate");
    settle();
    EXPECT_TRUE(platform::AlertView::visibleAlertViews().empty()) << "the landing page's stop is no failure";
}

// The bridge call is never loaded as a page. It is answered by evaluating a script in the web
// view, and only for a page in the ad's folder; other pages are refused with a log line.
TEST_F(MMEmbeddedBrowserTest, BridgeCallsAreCarriedOutOnlyForTheAdsOwnPages) {
    auto own = writePage("offer.html", "<p>the ad's own page</p>");
    struct Case {
        std::string page;
        bool carriedOut;
    } cases[] = {{own.absoluteString(), true}, {"http://127.0.0.1:1/elsewhere", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        open(c.page);
        auto b = browser();
        b->webView()->finishLoad("<p>the page</p>");
        log.clear();
        std::size_t scripts = b->webView()->evaluatedScripts().size();
        EXPECT_FALSE(b->webViewShouldStartLoadWithRequestNavigationType(
            *b->webView(), platform::URLRequest(*platform::URL::URLWithString("mmbridge:getDeviceID")),
            platform::WebViewNavigationType::LinkClicked));
        bool answered = b->webView()->evaluatedScripts().size() > scripts;
        EXPECT_EQ(answered, c.carriedOut);
        EXPECT_EQ(log.contains("refused a call from a page outside the ad"), !c.carriedOut);
        b->dismiss();
        clock.advance(0.31);
    }
}

// A cached id replaces the ad view's ad, and the child's event records ad-1 as its parent. An id
// that is not cached loads the decoded alternate link in the browser. A link longer than the
// page's message limit is refused and the page stays put. Without an ad controller nothing
// changes.
TEST_F(MMEmbeddedBrowserTest, ALaunchAdLinkLoadsTheAdIntoTheAdViewOrOpensItsAlternate) {
    seedAd("child");
    open("http://127.0.0.1:1/landing");
    auto b = browser();
    auto follow = [&](const std::string& link) {
        return b->webViewShouldStartLoadWithRequestNavigationType(
            *b->webView(), platform::URLRequest(*platform::URL::URLWithString(link)),
            platform::WebViewNavigationType::LinkClicked);
    };
    EXPECT_FALSE(follow("medialets:launchAd?adID=child"));
    ASSERT_TRUE(adView->adVC());
    EXPECT_EQ(adView->adVC()->ad()->adID, std::optional<std::string>("child"));
    EXPECT_EQ(adView->adVC()->event()->stringForKey("MMAdParentAdID"), std::optional<std::string>("ad-1"));

    // An ad that is not cached: the alternate page opens in the browser.
    EXPECT_FALSE(follow("medialets:launchAd?adID=missing&alternate=http%3A%2F%2F127.0.0.1%3A1%2Fplain"));
    settle();
    EXPECT_EQ(b->urlString(), "http://127.0.0.1:1/plain");

    // The link is the page's message: one longer than a message is refused at the page's gate.
    EXPECT_FALSE(follow("medialets:launchAd?adID=missing&alternate=http%3A%2F%2F127.0.0.1%3A1%2Flong&pad=" +
                        std::string(platform::PageMessageGate::kMessageBytes, 'x')));
    settle();
    EXPECT_EQ(b->urlString(), "http://127.0.0.1:1/plain");
    EXPECT_TRUE(log.contains("refused, too long"));

    // Without an ad controller nothing more happens.
    adView->setAdVC(nullptr);
    std::string shown = b->urlString();
    EXPECT_FALSE(follow("medialets:launchAd?adID=child&alternate=http%3A%2F%2F127.0.0.1%3A1%2Fother"));
    EXPECT_EQ(b->urlString(), shown);
    EXPECT_FALSE(adView->adVC());
}

// Dismissing, pressing OK on a failure alert and terminating the app each mark the browser closed,
// give touches back at once and add the closing breadcrumb. The view unloads after the slide.
TEST_F(MMEmbeddedBrowserTest, EveryRoadOutGivesTouchesBack) {
    struct Case {
        const char* road;
        std::function<void(MMEmbeddedBrowserTest&)> close;
    } cases[] = {
        {"closed before the first pass", [](MMEmbeddedBrowserTest&) { browser()->dismiss(); }},
        {"a failed load's alert",
         [](MMEmbeddedBrowserTest&) {
             browser()->webView()->failLoad(loadError("The request timed out."));
             platform::RunLoop::current().runFor(0);
             platform::AlertView::visibleAlertViews().at(0)->clickButtonWithTitle("OK");
         }},
        {"termination", [](MMEmbeddedBrowserTest&) { application()->terminate(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        open("http://127.0.0.1:1/landing");
        ASSERT_TRUE(application()->isIgnoringInteractionEvents());
        c.close(*this);
        EXPECT_TRUE(browser()->dismissed());
        EXPECT_FALSE(application()->isIgnoringInteractionEvents());
        EXPECT_EQ(breadcrumbURLs().back(), kMMEmbeddedBrowserClosed);
        clock.advance(0.31);
        EXPECT_FALSE(browser()->isViewLoaded());
        EXPECT_FALSE(application()->isIgnoringInteractionEvents());
    }
}

// With no delegate there is no spinner, and dismissing unloads the view at once without a slide.
TEST_F(MMEmbeddedBrowserTest, WithoutAnAdViewDelegateThePageStillShowsAndClosesAtOnce) {
    adView->setDelegate({});
    open("http://127.0.0.1:1/landing");
    auto b = browser();
    EXPECT_FALSE(b->activityInd()->isAnimating()) << "the spinner is the ad view's delegate's";
    b->webView()->finishLoad("<p>landing</p>");
    settle();
    EXPECT_EQ(b->webView()->alpha(), 1);
    EXPECT_FALSE(application()->isIgnoringInteractionEvents());
    b->dismiss();
    EXPECT_FALSE(b->isViewLoaded()) << "no slide without a delegate";
    EXPECT_FALSE(application()->isIgnoringInteractionEvents());
}

// At 1.9 seconds the page is still hidden; by 2.1 it shows and touches are back, though the load
// never finished.
TEST_F(MMEmbeddedBrowserTest, ThePageShowsAfterTwoSecondsEvenWhileItLoads) {
    open("http://127.0.0.1:1/slow");
    clock.advance(1.9);
    EXPECT_EQ(browser()->webView()->alpha(), 0);
    clock.advance(0.2);
    EXPECT_EQ(browser()->webView()->alpha(), 1);
    EXPECT_FALSE(application()->isIgnoringInteractionEvents());
}

// Dismissing a browser that was never opened sets the closed flag and makes no delegate calls.
TEST_F(MMEmbeddedBrowserTest, ClosingABrowserNeverOpenedOnlyMarksItClosed) {
    auto b = browser();
    b->dismiss();
    EXPECT_TRUE(b->dismissed());
    EXPECT_FALSE(b->isViewLoaded());
    EXPECT_TRUE(vetoing->heard.empty());
}

// Without the flag the link is unchanged. With it, lat, long and alt are appended after a second
// "?", at seven decimal places.
TEST_F(MMEmbeddedBrowserTest, TheLocationFollowsTheLinkAfterASecondQuestionMark) {
    EXPECT_EQ(MMEmbeddedBrowserController::urlStringWithLocation("http://x.example/a?b=1", false), "http://x.example/a?b=1");
    EXPECT_EQ(MMEmbeddedBrowserController::urlStringWithLocation("http://x.example/a?b=1", true),
              "http://x.example/a?b=1?lat=0.0000000&long=0.0000000&alt=0.0000000");
}

// A browser page leaves a breadcrumb for each link it follows: so many and none too long,
// and the browser's own closing one still lands.
TEST_F(MMEmbeddedBrowserTest, APageLeavesABoundedTrailOfBreadcrumbs) {
    // The script follows one link padded to kBreadcrumbBytes and then a thousand short ones. The
    // trail stops at kBreadcrumbs entries, the last being n = kBreadcrumbs − 2, and every entry
    // fits in kBreadcrumbBytes. The closing breadcrumb is still added after that limit.
    platform::WebView::setHoldsLoadsByDefault(false);
    open(writePage("a.html", "<p>a</p>").absoluteString());
    waitForThePage();
    browser()->webView()->stringByEvaluatingJavaScriptFromString(
        "location = 'mmbridge:none?' + 'y'.repeat(" + std::to_string(mm_bridge_bounds::kBreadcrumbBytes) + ");"
        "for (var i = 0; i < 1000; ++i) location = 'mmbridge:none?n=' + i;");
    auto crumbs = breadcrumbURLs();
    ASSERT_EQ(crumbs.size(), mm_bridge_bounds::kBreadcrumbs);
    EXPECT_EQ(crumbs.back(), "mmbridge:none?n=" + std::to_string(mm_bridge_bounds::kBreadcrumbs - 2));
    for (const auto& url : crumbs) EXPECT_LE(url.size(), mm_bridge_bounds::kBreadcrumbBytes);
    browser()->dismiss();
    clock.advance(0.31);
    EXPECT_EQ(breadcrumbURLs().back(), kMMEmbeddedBrowserClosed);
}

// The pages go a, b, a, with 10, 15 and 15 seconds between the steps, and the trail ends with the
// closing breadcrumb.
TEST_F(MMEmbeddedBrowserTest, TheBreadcrumbsReachTheUploadedAdEvent) {
    platform::WebView::setHoldsLoadsByDefault(false);
    auto a = writePage("a.html", "<a href='b.html'>b</a>");
    auto bPage = writePage("b.html", "<a href='a.html'>a</a>");
    open(a.absoluteString());
    waitForThePage();
    clock.advance(10);
    ASSERT_TRUE(browser()->webView()->clickLink("b.html"));
    waitForThePage();
    clock.advance(15);
    ASSERT_TRUE(browser()->webView()->clickLink("a.html"));
    waitForThePage();
    clock.advance(15);
    browser()->dismiss();
    clock.advance(0.31);
    EXPECT_EQ(breadcrumbURLs(), (std::vector<std::string>{a.absoluteString(), bPage.absoluteString(), a.absoluteString(),
                                                          kMMEmbeddedBrowserClosed}));

    // The uploaded record lists each distinct page once with its visit count (a twice, b once). It
    // holds three timed breadcrumbs whose urlID counts from 1 in that list, and their durations
    // come from the clock steps within half a second.
    adView->setAdVC(nullptr);  // the ad goes: its event is queued for upload
    auto queued = manager()->trackedEventDB()->retrieveQueuedEvents();
    ASSERT_TRUE(queued);
    const MedialetsTrackedEvent* viewed = nullptr;
    for (const auto& e : *queued)
        if (e.eventType == "MMAdViewed") viewed = &e;
    ASSERT_TRUE(viewed);
    // std::get throws if the event's representation is not an AdEvent, which fails the test.
    auto record = std::get<medialets::AdEvent>(viewed->thriftRepresentation());
    ASSERT_EQ(record.visitedAdEventLinks.size(), 2u);
    EXPECT_EQ(record.visitedAdEventLinks[0].url, a.absoluteString());
    EXPECT_EQ(record.visitedAdEventLinks[0].visitCount, 2);
    EXPECT_EQ(record.visitedAdEventLinks[1].url, bPage.absoluteString());
    EXPECT_EQ(record.visitedAdEventLinks[1].visitCount, 1);
    ASSERT_EQ(record.breadcrumbs.size(), 3u);
    EXPECT_EQ(record.breadcrumbs[0].urlID, 1);
    EXPECT_NEAR(record.breadcrumbs[0].duration, 15, 0.5);
    EXPECT_EQ(record.breadcrumbs[1].urlID, 2);
    EXPECT_NEAR(record.breadcrumbs[1].duration, 15, 0.5);
    EXPECT_NEAR(record.breadcrumbs[2].duration, 10, 0.5);
}

}  // namespace

namespace {

// The in-ad browser's page, whose timers keep sending links out of the application, leaves
// for none of them and keeps nothing of them; the reader's tap on such a link leaves, once.
TEST_F(MMEmbeddedBrowserTest, LinksOutOfTheAppLeaveOnlyOnTheReadersTap) {
    // Registering fancyapp makes those links openable, so only the tap rule can keep them in.
    application()->setCanOpenScheme("fancyapp", true);
    open("http://127.0.0.1:1/landing");
    auto b = browser();
    auto event = controller->event();
    const std::size_t phoneBefore = std::size_t(event->numberForKey("MMAdClickThru_Phone").intValue());
    ASSERT_TRUE(b->webView()->finishLoad(
        "<a href='tel:5551234'>Call</a><script>" +
        testsupport::linksOutTimerScript({"'tel:555' + n", "'TEL:' + big + n", "'sms:555' + n", "'mailto:a@example.com'",
                                          "'http://apps.example.com/app/' + n", "'http://maps.example.com/?q=' + n",
                                          "'fancyapp://open?x=' + n", "'fancyapp://open?x=' + big"}) +
        "</script>"));
    // Forty clock steps of timer-sent links open nothing, log the refusal and leave the phone
    // count unchanged.
    testsupport::expectNothingLeftTheAppWithoutATap(testsupport::runLinksOut(clock, 40));
    EXPECT_TRUE(log.contains("it would leave the app without the reader's tap"));
    EXPECT_EQ(std::size_t(event->numberForKey("MMAdClickThru_Phone").intValue()), phoneBefore);

    // A click through the web view is the reader's tap: the link is not loaded inside, is opened
    // exactly once and is counted once.
    EXPECT_FALSE(b->webView()->clickLink("tel:5551234"));
    EXPECT_EQ(application()->openedURLs(), std::vector<std::string>{"tel:5551234"});
    EXPECT_EQ(std::size_t(event->numberForKey("MMAdClickThru_Phone").intValue()), phoneBefore + 1);
}

}  // namespace
