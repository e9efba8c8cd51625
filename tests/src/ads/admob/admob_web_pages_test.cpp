// The web landing pages as the opener shows them: the full-screen web page ("screen", with
// its close button, content size and preloading), the in-app browser ("url", its bars) and
// the canvas ("canvas", its script call), against pages served on loopback.
#include <cmath>
#include <numbers>

#include "platform/foundation/script_literal.h"
#include "platform/foundation/strings.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/screen.h"
#include "platform/ui/toolbar.h"
#include "tests/src/ads/admob/admob_web_pages_test.h"

namespace admob_test {
namespace {

// Runs the same URL click once per system version, so both presentation roads are checked against
// one set of host events.
TEST_F(WebPagesTest, AURLClickShowsTheBrowserOnBothRoads) {
    for (const char* version : {"3.1.3", "2.2.1"}) {
        SCOPED_TRACE(version);
        setSystemVersion(version);
        auto banner = placedBanner(textAdReply(admob));
        // The click payload is JSON: "a" picks the kind of page ("url" opens the in-app browser)
        // and "u" is the address to load.
        auto opener = openerFor(banner, R"({"a":"url","u":")" + page("/landing.html") + "\"}");
        ASSERT_TRUE(opener);
        opener->open();
        auto browser = onlyPage<AdMobBrowserController>(*opener);
        ASSERT_TRUE(browser);
        // On "3.1.3" the browser must be the host screen's modal view controller with its view in
        // the test window; on "2.2.1" both comparisons must be false, yet the host events below
        // are the same.
        bool viewControllerRoad = std::string(version) == "3.1.3";
        EXPECT_EQ(hostScreen()->modalViewController() == browser, viewControllerRoad);
        EXPECT_EQ(browser->view()->window() == window, viewControllerRoad);
        ASSERT_TRUE(waitForLoad(*browser->webView()));
        // Advancing the fake clock lets the timed presentation step run; "host did present" is
        // only expected after it.
        clock.advance(0.8);
        EXPECT_EQ(host->events, (Events{"host will present", "host did present"}));
        EXPECT_EQ(browser->topNavItem()->title(), "Varnex Offer");

        // The top item's left bar button is Done; sending its action dismisses the browser and
        // brings "host will dismiss" and "host did dismiss".
        browser->topNavItem()->leftBarButtonItem()->sendAction();  // Done
        clock.advance(0.8);
        EXPECT_EQ(host->events, (Events{"host will present", "host did present", "host will dismiss", "host did dismiss"}));
        // After dismissal the test window has to be the key window again.
        EXPECT_EQ(platform::Application::sharedApplication()->keyWindow(), window);
        // Clearing the events and removing the banner keeps the next version's run from seeing
        // this run's state.
        host->events.clear();
        banner->removeFromSuperview();
    }
}

TEST_F(WebPagesTest, TheBrowsersBarsFollowTheLoadsAndTheHistory) {
    auto banner = placedBanner(textAdReply(admob));
    auto opener = openerFor(banner, R"({"a":"url","u":")" + page("/landing.html") + "\"}");
    opener->open();
    auto browser = onlyPage<AdMobBrowserController>(*opener);
    ASSERT_TRUE(browser);
    auto& bar = browser->topToolbar();
    auto& toolbar = browser->bottomToolbar();
    // On a 320x480 screen the top bar takes 44 points at the top, the bottom toolbar starts at 436
    // (480 - 44), and the web view fills the 392 points between them (480 - 88).
    EXPECT_EQ(bar->frame(), platform::Rect(0, 0, 320, 44));
    EXPECT_EQ(toolbar->frame(), platform::Rect(0, 436, 320, 44));
    EXPECT_EQ(browser->webView()->frame(), platform::Rect(0, 44, 320, 392));
    // at() makes a missing toolbar item throw instead of reading past the item list.
    auto systemItemAt = [&](std::size_t i) { return toolbar->items().at(i)->systemItem(); };

    // While loading: no title, a spinner in the bar, and Stop.
    platform::RunLoop::main().runUntil([&] { return !bar->subviews().empty() || !browser->webView()->isLoading(); }, 10);
    if (browser->webView()->isLoading()) {
        EXPECT_EQ(browser->topNavItem()->title(), "");
        // While the page loads, toolbar item 4 is Stop.
        EXPECT_EQ(systemItemAt(4), platform::BarButtonSystemItem::Stop);
    }
    ASSERT_TRUE(waitForLoad(*browser->webView()));
    EXPECT_EQ(browser->topNavItem()->title(), "Varnex Offer");
    // After the load, item 4 has turned into Refresh and item 6 is Action; items 0 and 2 stay
    // disabled because there is no history yet.
    EXPECT_EQ(systemItemAt(4), platform::BarButtonSystemItem::Refresh);
    EXPECT_EQ(systemItemAt(6), platform::BarButtonSystemItem::Action);
    EXPECT_FALSE(toolbar->items()[0]->isEnabled());
    EXPECT_FALSE(toolbar->items()[2]->isEnabled());
    // The bar's spinner must be gone once loading ends.
    for (auto& subview : bar->subviews()) EXPECT_NE(subview->kindName(), "ActivityIndicatorView");

    // Following a link gives the web view history, which enables item 0 and changes the title to
    // the new page's.
    ASSERT_TRUE(browser->webView()->clickLink("/second.html"));
    ASSERT_TRUE(waitForLoad(*browser->webView()));
    EXPECT_EQ(browser->topNavItem()->title(), "Second Page");
    EXPECT_TRUE(toolbar->items()[0]->isEnabled());
    EXPECT_TRUE(toolbar->items()[0]->image());  // the icon the ad request cached
    // Tapping item 0 goes back to the landing page, which disables item 0 again and enables item
    // 2, since there is now a page ahead.
    ASSERT_TRUE(toolbar->tapItemAtIndex(0));  // back
    ASSERT_TRUE(waitForLoad(*browser->webView()));
    EXPECT_EQ(browser->topNavItem()->title(), "Varnex Offer");
    EXPECT_FALSE(toolbar->items()[0]->isEnabled());
    EXPECT_TRUE(toolbar->items()[2]->isEnabled());
    browser->relinquishScreen();
}

// On "2.2.1" a 300-point-high landscape view gets 30-point bars: the top one at 0, the bottom one
// at 270 (300 - 30), and the web view 240 high between them (300 - 60).
TEST_F(WebPagesTest, TheBrowsersBarsAreThirtyPointsHighOnAShortScreen) {
    setSystemVersion("2.2.1");
    auto banner = placedBanner(textAdReply(admob));
    // Built directly instead of through an opener, so the frame can be set before the screen is
    // taken.
    auto browser = AdMobBrowserController::initWithTransparency(false);
    browser->view()->setFrame(platform::Rect(0, 0, 480, 300));  // a landscape page
    browser->commandeerScreenFromAdViewAnimationDelegate(banner, 0, wrapperOf(banner));
    EXPECT_EQ(browser->topToolbar()->frame(), platform::Rect(0, 0, 480, 30));
    EXPECT_EQ(browser->bottomToolbar()->frame(), platform::Rect(0, 270, 480, 30));
    EXPECT_EQ(browser->webView()->frame(), platform::Rect(0, 30, 480, 240));
    // Each clock advance lets the timed presentation or dismissal step finish before the next
    // call.
    clock.advance(0.4);
    browser->relinquishScreen();
    clock.advance(0.4);
}

TEST_F(WebPagesTest, AScreenPageWithCloseShowsTheButtonAtItsOriginAndTellsThePage) {
    auto banner = placedBanner(textAdReply(admob));
    // "sc":1 asks for a close button and "co" gives its origin inside the page.
    auto opener = openerFor(banner, R"({"a":"screen","u":")" + page("/landing.html") + R"(","sc":1,"co":[250,12]})");
    opener->open();
    auto screen = onlyPage<AdMobWebViewController>(*opener);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForLoad(*screen->webView()));
    // The page learns it has a close button through "#sdk_close" appended to the loaded URL.
    EXPECT_EQ(screen->webView()->request()->url().absoluteString(), page("/landing.html") + "#sdk_close");
    ASSERT_TRUE(screen->closeButton());
    // The button is 2x2 at the given origin (250, 12) in the modal content view, while the web
    // view covers the whole screen.
    EXPECT_EQ(screen->closeButton()->frame(), platform::Rect(250, 12, 2, 2));
    EXPECT_EQ(screen->closeButton()->superview(), screen->modalContentView());
    EXPECT_EQ(screen->webView()->frame(), platform::Screen::bounds());
    EXPECT_FALSE(screen->loadingSpinner());

    // Tapping close dismisses the page at once, as "host did dismiss" is already the last event.
    screen->closeButton()->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(host->events.back(), "host did dismiss");
    Events told;
    // Each evaluated script is cut from the first landingPage event call onward, so any text
    // before the call does not matter; the four calls must come in appear-then-disappear order.
    for (auto& script : screen->webView()->evaluatedScripts()) {
        auto call = script.find("admob.onEvent('landingPage");
        if (call != std::string::npos) told.push_back(script.substr(call));
    }
    EXPECT_EQ(told, (Events{"admob.onEvent('landingPageWillAppear', null)", "admob.onEvent('landingPageDidAppear', null)",
                            "admob.onEvent('landingPageWillDisappear', null)",
                            "admob.onEvent('landingPageDidDisappear', null)"}));
}

TEST_F(WebPagesTest, OnAPadAFormSheetTakesTheSizeTheClickGives) {
    // Each case sets the idiom setting, the "mps" style and the "fss" size, and names the sheet
    // frame the page's holder must get.
    struct Case {
        const char* idiom;
        const char* style;  // "mps"
        const char* size;   // "fss"
        std::optional<platform::Rect> sheet;  // none: the page covers the window
    };
    const Case cases[] = {
        {"1", "f", "[300,200]", platform::Rect(10, 140, 300, 200)},
        {"1", "f", "[0,300]", platform::Rect(0, 0, 320, 480)},  // a zero side keeps the platform's sheet
        {"1", "p", "[300,200]", platform::Rect(0, 0, 320, 480)},  // page sheets are never resized
        {"0", "f", "[300,200]", std::nullopt},                  // phones have no sheets
    };
    auto banner = placedBanner(textAdReply(admob));
    for (const auto& c : cases) {
        platform::Settings::setHostValue(platform::kUserInterfaceIdiomSetting.name, c.idiom);
        auto opener = openerFor(banner, R"({"a":"screen","u":")" + page("/landing.html") + R"(","mps":")" + c.style +
                                            R"(","fss":)" + c.size + "}");
        opener->open();
        auto screen = onlyPage<AdMobWebViewController>(*opener);
        ASSERT_TRUE(screen);
        // The page's view sits in a holder view; with a sheet the holder is a child of the window,
        // without one the holder is the window itself.
        auto holder = screen->view()->superview();
        ASSERT_TRUE(holder);
        if (c.sheet) {
            EXPECT_EQ(holder->superview(), window) << c.style << c.size;
            EXPECT_EQ(holder->frame(), *c.sheet) << c.style << c.size;
            // The page's own view takes the sheet's size, not the window's.
            EXPECT_EQ(screen->view()->frame().size, c.sheet->size) << c.style << c.size;
            EXPECT_EQ(hostScreen()->view()->window(), window);  // the host stays under the sheet
        } else {
            EXPECT_EQ(holder, window);
        }
        // After the page goes, it must be out of the window and the host's view must be a direct
        // child of the window again.
        screen->relinquishScreen();
        EXPECT_FALSE(screen->view()->window());
        EXPECT_EQ(hostScreen()->view()->superview(), window);
    }
}

TEST_F(WebPagesTest, OnAPadAPageOverAFormSheetShowsAndTheSheetTakesItsSizeAgainWhenThatPageGoes) {
    // Idiom "1" gets a pad's form sheet for the first page.
    platform::Settings::setHostValue(platform::kUserInterfaceIdiomSetting.name, "1");
    auto banner = placedBanner(textAdReply(admob));
    auto first = openerFor(banner, R"({"a":"screen","u":")" + page("/landing.html") + R"(","mps":"f","fss":[300,200]})");
    first->open();
    auto sheetPage = onlyPage<AdMobWebViewController>(*first);
    ASSERT_TRUE(sheetPage);
    auto sheet = sheetPage->view()->superview();
    ASSERT_TRUE(sheet);

    // The second click has no "mps" or "fss", so its page covers the application frame over the
    // sheet.
    auto second = openerFor(banner, R"({"a":"screen","u":")" + page("/second.html") + "\"}");
    second->open();
    auto over = onlyPage<AdMobWebViewController>(*second);
    ASSERT_TRUE(over);
    // The new page's modal helper remembers the sheet page as the previous modal page.
    EXPECT_EQ(over->modalHelper()->previousAdMobModalViewController(), sheetPage);
    EXPECT_EQ(over->view()->window(), window);
    EXPECT_EQ(over->view()->frame(), platform::Screen::applicationFrame());

    // A size set while the sheet is covered is applied when the covering page goes: 250x150
    // centred gives x = (320 - 250) / 2 = 35 and y = (480 - 150) / 2 = 165.
    sheetPage->setResizeFormSheetSize({250, 150});
    over->relinquishScreen();
    EXPECT_FALSE(over->view()->window());
    EXPECT_EQ(sheet->superview(), window);
    EXPECT_EQ(sheet->frame(), platform::Rect(35, 165, 250, 150));
}

TEST_F(WebPagesTest, OnAPadAFormSheetsCloseButtonStandsOutsideTheSheetExceptDuringARotation) {
    platform::Settings::setHostValue(platform::kUserInterfaceIdiomSetting.name, "1");
    auto banner = placedBanner(textAdReply(admob));
    // The origin (-5, 10) lies left of the sheet, outside its bounds.
    auto opener = openerFor(banner, R"({"a":"screen","u":")" + page("/landing.html") +
                                        R"(","mps":"f","fss":[300,200],"sc":1,"co":[-5,10]})");
    opener->open();
    auto screen = onlyPage<AdMobWebViewController>(*opener);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitForLoad(*screen->webView()));
    auto button = screen->closeButton();
    ASSERT_TRUE(button);
    // Left of the sheet at (10, 140): in the window, where the sheet would have cut it off.
    EXPECT_EQ(button->superview(), window);
    // The sheet's origin (10, 140) plus (-5, 10) gives (5, 150) in window coordinates; the page's
    // view also stops clipping to its bounds.
    EXPECT_EQ(button->frame(), platform::Rect(5, 150, 2, 2));
    EXPECT_FALSE(screen->view()->clipsToBounds());

    // During a rotation the button goes back into the modal content view at its own origin (-5,
    // 10), and it returns to the window once the rotation ends.
    screen->willRotateToInterfaceOrientationDuration(platform::InterfaceOrientation::LandscapeRight, 0.3);
    EXPECT_EQ(button->superview(), screen->modalContentView());
    EXPECT_EQ(button->frame(), platform::Rect(-5, 10, 2, 2));
    screen->didRotateFromInterfaceOrientation(platform::InterfaceOrientation::Portrait);
    EXPECT_EQ(button->superview(), window);

    // Closing puts the button back in the modal content view and takes the page out of the window.
    button->sendActionsForControlEvents(platform::ControlEvent::TouchUpInside);
    EXPECT_EQ(host->events.back(), "host did dismiss");
    EXPECT_EQ(button->superview(), screen->modalContentView());
    EXPECT_FALSE(screen->view()->window());
}

TEST_F(WebPagesTest, AContentSizeWithAZeroSideFillsTheScreen) {
    struct Case {
        platform::Size contentSize;
        platform::Rect frame;
    };
    // A zero width or height means the page fills the 320x480 screen; 300x400 is centred at ((320
    // - 300) / 2, (480 - 400) / 2) = (10, 40).
    const Case cases[] = {
        {{0, 400}, {0, 0, 320, 480}},
        {{300, 0}, {0, 0, 320, 480}},
        {{300, 400}, {10, 40, 300, 400}},
    };
    auto banner = placedBanner(textAdReply(admob));
    for (const auto& c : cases) {
        // A transparent page must have a clear background colour.
        auto screen = AdMobWebViewController::initWithTransparency(true);
        screen->setContentSize(c.contentSize);
        screen->commandeerScreenFromAdViewAnimationDelegate(banner, 2, wrapperOf(banner));
        EXPECT_EQ(screen->webView()->frame(), c.frame);
        EXPECT_EQ(screen->view()->backgroundColor(), platform::Color::clearColor());
        ASSERT_TRUE(screen->loadingSpinner());
        // The 20x20 spinner is centred on the screen: ((320 - 20) / 2, (480 - 20) / 2) = (150,
        // 230).
        EXPECT_EQ(screen->loadingSpinner()->frame(), platform::Rect(150, 230, 20, 20));
        screen->relinquishScreen();
    }
}

TEST_F(WebPagesTest, APreloadedPageShownWithOtherBoundsReloadsAndComesInAfterThatLoad) {
    setSystemVersion("2.2.1");
    auto banner = placedBanner(textAdReply(admob));
    // "pf":1 makes the opener build and load its page before it is opened, so webViewController()
    // exists before open().
    auto opener = openerFor(banner, R"({"a":"screen","u":")" + page("/landing.html") + R"(","pf":1})");
    ASSERT_TRUE(opener && opener->webViewController());
    auto screen = opener->webViewController();
    ASSERT_TRUE(waitForLoad(*screen->webView()));
    // The request count taken after the preload shows later whether opening loaded the page again.
    auto loadsBefore = admob.server().requestCount();
    screen->view();  // made while the status bar shows: 20 points shorter than the screen

    // Because the bounds differ from the preload's, the web view is hidden (alpha 0) and only
    // "host will present" is reported, even after a second of clock time.
    opener->open();
    EXPECT_EQ(screen->webView()->alpha(), 0);
    clock.advance(1);
    EXPECT_EQ(host->events, Events{"host will present"});
    ASSERT_TRUE(waitForLoad(*screen->webView()));
    // The reload reaches the server; only after it ends does the web view show and "host did
    // present" follow.
    EXPECT_GT(admob.server().requestCount(), loadsBefore);
    EXPECT_EQ(screen->webView()->alpha(), 1);
    clock.advance(0.8);
    EXPECT_EQ(host->events, (Events{"host will present", "host did present"}));
    screen->relinquishScreen();
    clock.advance(0.8);
}

TEST_F(WebPagesTest, APageThatGoesRecordsItsDoneVisitThoughTheBannerAndItsOpenerGoWithIt) {
    auto banner = placedBanner(textAdReply(admob));
    // "stats" gives the page its analytics data with an id and a URL.
    auto opener = openerFor(banner, R"({"a":"screen","u":")" + page("/landing.html") +
                                        R"(","stats":{"id":"s42","url":"ads.example"}})");
    opener->open();
    // A weak pointer watches the analytics data without keeping it alive.
    std::weak_ptr<AdMobAnalyticsData> analytics;
    {
        auto screen = onlyPage<AdMobWebViewController>(*opener);
        ASSERT_TRUE(screen && screen->analytics());
        analytics = screen->analytics();
        screen->relinquishScreen();
    }
    // As when the host's screen makes a new strip: the old banner, its opener and the page go.
    opener.reset();
    banner->removeFromSuperview();
    banner.reset();
    // With the page, the opener and the banner all released, nothing else may hold the analytics
    // data.
    EXPECT_TRUE(analytics.expired());
    // The page's own visit (made when its load ends) may go out before or after this one.
    auto doneVisitPosted = [&] {
        // The done visit is a POST to /ad_source.php whose body carries the URL-encoded
        // "ads.example/done".
        for (auto& request : admob.server().requests())
            if (request.method == "POST" && request.path == "/ad_source.php" &&
                request.body.find("p=ads.example%2Fdone") != std::string::npos)
                return true;
        return false;
    };
    // Polls the server's requests for up to 10 until the done visit arrives.
    EXPECT_TRUE(platform::RunLoop::main().runUntil(doneVisitPosted, 10));
}

TEST_F(WebPagesTest, TheCanvasHandsItsURLAndTitleToThePageIntact) {
    auto banner = placedBanner(textAdReply(admob));
    // The title from the ad reply holds what would end a script literal.
    auto opener = openerFor(banner, R"({"a":"canvas","u":"http://127.0.0.1:9/offer?q=1","title":"It's a \\ and\na ');x('"})");
    opener->open();
    auto canvas = onlyPage<AdMobCanvasController>(*opener);
    ASSERT_TRUE(canvas);
    // The canvas page is 295 high and centred vertically on the 480-point screen: (480 - 295) / 2
    // = 92.5.
    EXPECT_EQ(canvas->transitionAnimation(), 1);
    EXPECT_EQ(canvas->webView()->frame(), platform::Rect(0, 92.5, 320, 295));
    // A picture of the window is kept behind the canvas, inside the modal content view.
    ASSERT_TRUE(canvas->windowScreenshot());
    EXPECT_EQ(canvas->windowScreenshot()->superview(), canvas->modalContentView());
    ASSERT_TRUE(waitForLoad(*canvas->webView()));
    // The web view loads the canvas page, not the ad's URL, and passes that URL on to it.
    EXPECT_EQ(canvas->webView()->request()->url().absoluteString(), AdMobCanvasController::canvasPageURL());
    // The page must show the ad URL plus "#sdk|" and the title exactly, with every quote,
    // backslash and newline kept.
    EXPECT_EQ(canvas->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('got').innerHTML"),
              "http://127.0.0.1:9/offer?q=1#sdk|It's a \\ and\na ');x('");
    EXPECT_EQ(host->events, (Events{"host will present", "host did present"}));
    canvas->relinquishScreen();
}

TEST_F(WebPagesTest, TheWindowPictureBehindACanvasTurnsAgainstThePageSoItStaysAsTheScreenShowedIt) {
    using platform::InterfaceOrientation;
    struct Case {
        InterfaceOrientation orientation;
        platform::Rect page;
        double angle;
    };
    const double pi = std::numbers::pi;
    // Taken in portrait: a quarter turn for each step from the page's orientation back to
    // portrait along 1, 3, 2, 4.
    const Case cases[] = {
        {InterfaceOrientation::LandscapeRight, {0, 0, 480, 320}, -pi / 2},
        {InterfaceOrientation::PortraitUpsideDown, {0, 0, 320, 480}, pi},
        {InterfaceOrientation::LandscapeLeft, {0, 0, 480, 320}, pi / 2},
        {InterfaceOrientation::Portrait, {0, 0, 320, 480}, 0},
    };
    auto banner = placedBanner(textAdReply(admob));
    auto opener = openerFor(banner, R"({"a":"canvas","u":"http://127.0.0.1:9/offer"})");
    opener->open();
    auto canvas = onlyPage<AdMobCanvasController>(*opener);
    ASSERT_TRUE(canvas && canvas->windowScreenshot());
    auto picture = canvas->windowScreenshot();
    for (const auto& c : cases) {
        // The orientation's integer value tells the failing case apart.
        SCOPED_TRACE(int(c.orientation));
        // Turning the interface swaps the content bounds to 480x320 in both landscapes.
        platform::Application::sharedApplication()->rotateInterface(c.orientation);
        EXPECT_EQ(canvas->modalContentView()->bounds(), c.page);
        // For a pure rotation the transform's a and b are the cosine and sine of its angle.
        EXPECT_NEAR(picture->transform().a, std::cos(c.angle), 1e-9);
        EXPECT_NEAR(picture->transform().b, std::sin(c.angle), 1e-9);
        // The turned picture's frame must match the page's bounds exactly, so no gap shows.
        auto covered = picture->frame();  // the turned picture covers the whole page
        EXPECT_NEAR(covered.origin.x, 0, 1e-9);
        EXPECT_NEAR(covered.origin.y, 0, 1e-9);
        EXPECT_NEAR(covered.size.width, c.page.size.width, 1e-9);
        EXPECT_NEAR(covered.size.height, c.page.size.height, 1e-9);
    }
    // The angle for LandscapeRight with LandscapeRight as the second argument is still -pi/2, so
    // matching orientations do not give zero.
    EXPECT_EQ(AdMobModalViewController::windowScreenshotAngle(InterfaceOrientation::LandscapeRight,
                                                              InterfaceOrientation::LandscapeRight),
              -pi / 2);
    canvas->relinquishScreen();
}

TEST_F(WebPagesTest, ACanvasPageWithoutAdmobOrThatFailsClosesAtOnce) {
    // Runs once with the canvas path serving kSecondPage and once with the static server setting
    // pointed at kRefusingURL so the load fails.
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        if (fails)
            platform::Settings::setHostValue(kAdMobStaticServerURLSetting.name, kRefusingURL);
        else
            serve("/static/iphone/canvas.html", kSecondPage);
        auto banner = placedBanner(textAdReply(admob));
        auto opener = openerFor(banner, R"({"a":"canvas","u":"http://127.0.0.1:9/offer"})");
        opener->open();
        // Waits up to 10 for at least three host events and prints the events joined if they never
        // come.
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return host->events.size() >= 3; }, 10))
            << platform::join(host->events, ",");
        clock.advance(0.8);  // the banner's picture moves back
        // Either way the canvas is presented and then dismissed on its own, with all four host
        // events in order.
        EXPECT_EQ(host->events, (Events{"host will present", "host did present", "host will dismiss", "host did dismiss"}));
        // No modal page may be left on screen afterwards.
        EXPECT_EQ(AdMobModalHelper::onScreenModalViewController(), nullptr);
        // Clearing the events and removing the banner gives the second run a fresh start.
        host->events.clear();
        banner->removeFromSuperview();
    }
}

}  // namespace
}  // namespace admob_test
