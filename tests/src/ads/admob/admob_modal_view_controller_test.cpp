// The landing-page base: the two presentation roads, a stack of two pages, the in and out
// animations on the clock, the status bar, the banner's refreshes and the engagement
// interval, orientations and the window picture.
#include "src/ads/admob/admob_modal_view_controller.h"

#include <numbers>

#include "platform/foundation/strings.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "src/ads/admob/admob_last_click.h"
#include "tests/src/ads/admob/admob_landing_page_test.h"

namespace admob_test {
namespace {

using platform::InterfaceOrientation;
using Events = std::vector<std::string>;

class ModalPageTest : public LandingPageTest {
protected:
    // Page "first" grown from `banner` and page "second" over it, both come in.
    std::pair<std::shared_ptr<RecordingPage>, std::shared_ptr<RecordingPage>> stackedPages(
        const std::shared_ptr<AdMobView>& banner) {
        // The first page takes the screen from the banner with animation 0, and the 0.4 s advance
        // lets its entrance finish on the window road, where that animation runs 0.4 s.
        auto first = newPage("first");
        // Passing the banner (not null) and its wrapper ties the first page to the ad, so the host
        // hears the presentation once, through it.
        first->commandeerScreenFromAdViewAnimationDelegate(banner, 0, wrapperOf(banner));
        clock.advance(0.4);
        auto second = newPage("second");
        // A null banner makes the second page stack on whichever page is already on screen rather
        // than present from the ad.
        second->commandeerScreenFromAdViewAnimationDelegate(nullptr, 0, wrapperOf(banner));
        clock.advance(0.4);
        return {first, second};
    }

    // The three fields of "pub_data[sc]" (click id, seconds since the click, engagement
    // seconds) that the next refresh's request carries, once the refresh interval has passed.
    std::vector<std::string> lastClickOfTheNextRefresh() {
        // Thirty seconds matches the "refreshInterval":30 the callers put in the ad reply, so the
        // refresh timer fires here.
        clock.advance(30);
        clock.advance(0.01);  // the request's view-controller check
        // Request 0 is the banner's own load, so a size of 2 means the refresh request went out;
        // the run loop is given up to 10 s.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return admob.adRequests().size() >= 2; }, 10));
        // Returning an empty list lets the caller's size assertion fail cleanly instead of reading
        // a request that never came.
        if (admob.adRequests().size() < 2) return {};
        std::string lastClick;
        // The second request's query is scanned whole; if the key repeated, the last value would
        // win.
        for (auto& [key, value] : queryOf(1))
            if (key == "pub_data[sc]") lastClick = value;
        // Splitting on commas yields the three fields in order: click id, seconds since the click,
        // engagement seconds.
        return platform::split(lastClick, ",");
    }
};

TEST_F(ModalPageTest, OnSystemThreeTheHostsViewControllerPresentsThePage) {
    auto banner = placedBanner(textAdReply(admob));
    auto page = newPage("page");
    // Animation 2 on the default system version takes the view-controller road, where presentation
    // completes inside this call with no clock advance.
    page->commandeerScreenFromAdViewAnimationDelegate(banner, 2, wrapperOf(banner));

    EXPECT_EQ(hostScreen()->modalViewController(), page);
    EXPECT_EQ(page->view()->window(), window);
    EXPECT_TRUE(platform::Application::sharedApplication()->isStatusBarHidden());
    EXPECT_EQ(page->modalTransitionStyle(), platform::ModalTransitionStyle::CoverVertical);
    EXPECT_EQ(page->modalContentView()->superview(), page->view());
    // The page builds its view for the full screen bounds, not the application frame that leaves
    // room for the status bar.
    EXPECT_EQ(page->builtWith, platform::Screen::bounds());
    EXPECT_EQ(AdMobModalHelper::onScreenModalViewController(), page);
    // The host hears "will present" before the page is even built and "did present" only after the
    // page has appeared.
    EXPECT_EQ(host->events, (Events{"host will present", "page build", "page will appear", "page did appear", "host did present"}));

    host->events.clear();
    // Dismissal is synchronous on this road too; the page's "will disappear" comes before the
    // host's "will dismiss", and its "did disappear" comes last.
    page->relinquishScreen();
    EXPECT_EQ(host->events, (Events{"page will disappear", "host will dismiss", "host did dismiss", "page did disappear"}));
    EXPECT_EQ(hostScreen()->modalViewController(), nullptr);
    EXPECT_EQ(hostScreen()->view()->window(), window);
    EXPECT_FALSE(platform::Application::sharedApplication()->isStatusBarHidden());
    EXPECT_EQ(AdMobModalHelper::onScreenModalViewController(), nullptr);
}

TEST_F(ModalPageTest, OnSystemTwoThePageLivesInAWindowOfItsOwn) {
    // System version 2.2.1 selects the window road: no modal view controller on the host, a window
    // of the page's own instead.
    setSystemVersion("2.2.1");
    auto banner = placedBanner(textAdReply(admob));
    auto page = newPage("page");
    page->commandeerScreenFromAdViewAnimationDelegate(banner, 0, wrapperOf(banner));

    EXPECT_EQ(hostScreen()->modalViewController(), nullptr);
    auto pageWindow = page->view()->window();
    ASSERT_TRUE(pageWindow);
    EXPECT_NE(pageWindow, window);
    EXPECT_EQ(platform::Application::sharedApplication()->keyWindow(), pageWindow);
    // The previous key window is recorded so it can be made key again on dismissal, as checked at
    // the end.
    EXPECT_EQ(page->modalHelper()->previousKeyWindow(), window);
    EXPECT_TRUE(platform::Application::sharedApplication()->isStatusBarHidden());

    // On this road the host's events wait for the 0.4 s fade-in to finish.
    clock.advance(0.4);
    EXPECT_EQ(host->events, (Events{"host will present", "page build", "page will appear", "page did appear", "host did present"}));
    EXPECT_TRUE(page->view()->isUserInteractionEnabled());

    host->events.clear();
    page->relinquishScreen();
    clock.advance(0.4);
    EXPECT_EQ(host->events, (Events{"page will disappear", "host will dismiss", "host did dismiss", "page did disappear"}));
    EXPECT_EQ(platform::Application::sharedApplication()->keyWindow(), window);
    // The page's window is hidden once dismissed, and the saved key window is key again.
    EXPECT_FALSE(pageWindow->isVisible());
    EXPECT_FALSE(platform::Application::sharedApplication()->isStatusBarHidden());
}

TEST_F(ModalPageTest, AStatusBarHiddenBeforeStaysHidden) {
    // The status bar was hidden before any page came up, so dismissal must restore that state
    // rather than always show the bar.
    platform::Application::sharedApplication()->setStatusBarHidden(true);
    auto banner = placedBanner(textAdReply(admob));
    auto page = newPage("page");
    page->commandeerScreenFromAdViewAnimationDelegate(banner, 2, wrapperOf(banner));
    page->relinquishScreen();
    EXPECT_TRUE(platform::Application::sharedApplication()->isStatusBarHidden());
}

TEST_F(ModalPageTest, ASecondPageStacksOnTheFirstWithoutTellingTheHostAgain) {
    // Both roads run the same stacking scenario.
    for (const char* version : {"3.1.3", "2.2.1"}) {
        SCOPED_TRACE(version);
        setSystemVersion(version);
        auto banner = placedBanner(textAdReply(admob));
        auto [first, second] = stackedPages(banner);

        // On both roads the first page's modalViewController reports the second page.
        EXPECT_EQ(first->modalViewController(), second);
        EXPECT_EQ(second->modalHelper()->previousAdMobModalViewController(), first);
        EXPECT_EQ(AdMobModalHelper::onScreenModalViewController(), second);
        second->relinquishScreen();
        clock.advance(0.4);
        EXPECT_EQ(AdMobModalHelper::onScreenModalViewController(), first);
        EXPECT_EQ(first->modalViewController(), nullptr);
        EXPECT_EQ(first->view()->window(), platform::Application::sharedApplication()->keyWindow());
        // The status bar stays hidden while the first page is still up.
        EXPECT_TRUE(platform::Application::sharedApplication()->isStatusBarHidden());
        first->relinquishScreen();
        clock.advance(0.4);

        // The host hears one present and one dismiss; the second page's arrival and departure
        // reach only the first page, as "taken away" and "given back".
        EXPECT_EQ(host->events,
                  (Events{"host will present", "first build", "first will appear", "first did appear", "host did present",
                          "second build", "first taken away", "second will appear", "second did appear",
                          "second will disappear", "first given back", "second did disappear", "first will disappear",
                          "host will dismiss", "host did dismiss", "first did disappear"}));
        EXPECT_FALSE(platform::Application::sharedApplication()->isStatusBarHidden());
        EXPECT_EQ(platform::Application::sharedApplication()->keyWindow(), window);
        host->events.clear();
        // Each round places its own banner and removes it at the end.
        banner->removeFromSuperview();
    }
}

TEST_F(ModalPageTest, GivingBackTheFirstPageGivesBackTheSecondFirst) {
    for (const char* version : {"3.1.3", "2.2.1"}) {
        SCOPED_TRACE(version);
        setSystemVersion(version);
        auto banner = placedBanner(textAdReply(admob));
        auto [first, onTop] = stackedPages(banner);
        // Only a weak reference is kept, so the expiry check at the end shows that nothing keeps
        // the second page alive after its dismissal.
        std::weak_ptr<RecordingPage> second = onTop;
        onTop.reset();
        host->events.clear();

        // Relinquishing the bottom page first dismisses the page stacked on it; the two 0.4 s
        // advances cover the two exit animations one after the other.
        first->relinquishScreen();
        clock.advance(0.4);
        clock.advance(0.4);
        EXPECT_EQ(host->events, (Events{"second will disappear", "first given back", "second did disappear", "first will disappear",
                                        "host will dismiss", "host did dismiss", "first did disappear"}));
        EXPECT_TRUE(second.expired());
        EXPECT_EQ(AdMobModalHelper::onScreenModalViewController(), nullptr);
        EXPECT_EQ(platform::Application::sharedApplication()->keyWindow(), window);
        EXPECT_EQ(hostScreen()->modalViewController(), nullptr);
        host->events.clear();
        banner->removeFromSuperview();
    }
}

TEST_F(ModalPageTest, TheWindowRoadAnimatesInAndOutOnTheClock) {
    setSystemVersion("2.2.1");
    // Each case pairs an animation index with the named animations it records and the seconds each
    // way takes.
    struct Case {
        int animation;
        Events in;
        double inTime;
        Events out;
        double outTime;
    };
    const Case cases[] = {
        {0, {"LandingPageFadeIn"}, 0.4, {"LandingPageFadeOut"}, 0.4},
        {1, {"AdMobModalBackgroundExpand", "LandingPageFadeIn"}, 0.8,
         {"LandingPageFadeOut", "AdMobModalBackgroundShrink"}, 0.8},
        {2, {"AdMobModalMoveIn"}, 0.8, {"LandingPageSlideOut"}, 0.8},
    };
    auto banner = placedBanner(textAdReply(admob));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.animation);
        platform::testing::clearRecordedAnimations();
        host->events.clear();
        auto page = newPage("page");
        page->commandeerScreenFromAdViewAnimationDelegate(banner, c.animation, wrapperOf(banner));
        // Stopping 0.05 s short of the entrance's end shows the host has not yet heard "did
        // present"; the next 0.06 s crosses the end.
        clock.advance(c.inTime - 0.05);
        EXPECT_EQ(host->events.back(), "page will appear");
        clock.advance(0.06);
        EXPECT_EQ(host->events.back(), "host did present");
        EXPECT_EQ(animationNames(), c.in);

        platform::testing::clearRecordedAnimations();
        page->relinquishScreen();
        clock.advance(c.outTime - 0.05);
        EXPECT_EQ(host->events.back(), "host will dismiss");
        clock.advance(0.06);
        EXPECT_EQ(host->events.back(), "page did disappear");
        EXPECT_EQ(animationNames(), c.out);
        if (c.animation == 1) {
            auto shrink = platform::testing::recordedAnimations().back();
            ASSERT_EQ(shrink->changes.size(), 1u);
            // The shrink ends on the banner's frame, 48 points tall at y 432 on a 480-point
            // screen.
            EXPECT_EQ(shrink->changes[0].to, "{{0, 432}, {320, 48}}");  // back onto the banner
            EXPECT_EQ(page->background(), nullptr);                     // and gone once dismissed
        }
        if (c.animation == 2) {
            auto slide = platform::testing::recordedAnimations().back();
            EXPECT_EQ(slide->curve, int(platform::ViewAnimationCurve::EaseOut));
            ASSERT_EQ(slide->changes.size(), 1u);
            // The slide-out ends at y 480, wholly below the 480-point screen, with an ease-out
            // curve.
            EXPECT_EQ(slide->changes[0].to, "{{0, 480}, {320, 480}}");
        }
        // Whichever animation ran, the banner is visible again after the page is gone.
        EXPECT_FALSE(banner->isHidden());
    }
}

TEST_F(ModalPageTest, OnTheViewControllerRoadTheBannersPictureMovesBackIntoPlace) {
    auto banner = placedBanner(textAdReply(admob));
    auto page = newPage("page");
    // Animation 1 on the view-controller road uses a cross dissolve and covers the hidden banner
    // with a picture of the ad.
    page->commandeerScreenFromAdViewAnimationDelegate(banner, 1, wrapperOf(banner));
    EXPECT_EQ(page->modalTransitionStyle(), platform::ModalTransitionStyle::CrossDissolve);
    ASSERT_TRUE(page->screenshotOfAd());
    EXPECT_TRUE(banner->isHidden());

    platform::testing::clearRecordedAnimations();
    page->relinquishScreen();
    auto picture = page->screenshotOfAd();
    ASSERT_TRUE(picture);
    // The picture's frame already holds the end value at the banner's place; the recorded
    // animation below starts from the top.
    EXPECT_EQ(picture->frame(), platform::Rect(0, 432, 320, 48));  // the banner, under the status bar
    auto moves = platform::testing::recordedAnimations();
    ASSERT_EQ(animationNames(), Events{"AdMobModalAdMoveToTop"});
    // The move's time scales with the distance: 0.8 s for the full 480 points, so 432 points take
    // 0.8 × 432 / 480 = 0.72 s.
    EXPECT_DOUBLE_EQ(moves[0]->duration, 0.8 * 432 / 480);
    EXPECT_EQ(moves[0]->changes[0].from, "{{0, 0}, {320, 48}}");
    // At 0.7 s the 0.72 s move is still running; by 0.8 s the dismissal has ended and the picture
    // is removed.
    clock.advance(0.7);
    EXPECT_EQ(host->events.back(), "host will dismiss");
    clock.advance(0.1);
    EXPECT_EQ(host->events.back(), "page did disappear");
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(picture->superview(), nullptr);
}

TEST_F(ModalPageTest, RefreshesStopWhileAPageIsUpAndTheEngagementIntervalGoesWithTheNextRequest) {
    auto banner = placedBanner(textAdReply(admob, R"("refreshInterval":30)"));
    AdMobLastClick::save("c123");
    auto page = newPage("page");
    page->commandeerScreenFromAdViewAnimationDelegate(banner, 2, wrapperOf(banner));
    // With a 30 s refresh interval, 95 s would hold three refreshes, yet only the first request
    // exists: refreshes stop while the page is up.
    clock.advance(95);
    settle();
    EXPECT_EQ(admob.adRequests().size(), 1u);

    page->relinquishScreen();
    auto parts = lastClickOfTheNextRefresh();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "c123");
    // The engagement interval is the 95 s the page was on screen.
    EXPECT_EQ(platform::stringIntValue(parts[2]), 95);
}

TEST_F(ModalPageTest, APageGivenBackBeforeItAppearedReportsNoEngagement) {
    setSystemVersion("2.2.1");
    auto banner = placedBanner(textAdReply(admob, R"("refreshInterval":30)"));
    AdMobLastClick::save("c123");
    auto page = newPage("page");
    page->commandeerScreenFromAdViewAnimationDelegate(banner, 0, wrapperOf(banner));
    // Relinquishing at 0.1 s cuts the 0.4 s fade-in short, so the host never hears "did present".
    clock.advance(0.1);
    page->relinquishScreen();
    clock.advance(0.4);
    EXPECT_EQ(std::count(host->events.begin(), host->events.end(), "host did present"), 0);

    auto parts = lastClickOfTheNextRefresh();
    ASSERT_EQ(parts.size(), 3u);
    // A page that never finished appearing reports zero engagement seconds.
    EXPECT_EQ(platform::stringDoubleValue(parts[2]), 0);
}

TEST_F(ModalPageTest, AllowedOrientationsAnswerTheRotationQuestion) {
    const InterfaceOrientation all[] = {InterfaceOrientation::Portrait, InterfaceOrientation::PortraitUpsideDown,
                                        InterfaceOrientation::LandscapeRight, InterfaceOrientation::LandscapeLeft};
    // Rows by allowed value: 0 allows the two portraits, 1 the two landscapes, 2 all four.
    const std::vector<bool> expected[] = {{true, true, false, false}, {false, false, true, true}, {true, true, true, true}};
    for (int allowed = 0; allowed < 3; ++allowed) {
        auto page = newPage("page");
        page->setAllowedOrientations(allowed);
        std::vector<bool> answers;
        for (auto o : all) answers.push_back(page->shouldAutorotateToInterfaceOrientation(o));
        EXPECT_EQ(answers, expected[allowed]) << allowed;
    }
}

TEST_F(ModalPageTest, TheApplicationFrameTurnsWithTheStatusBar) {
    struct Case {
        InterfaceOrientation orientation;
        platform::Rect turned;
    };
    // The platform's application frame for each orientation of the status bar; turned, the
    // status bar's 20 points are always at the top.
    const Case cases[] = {
        {InterfaceOrientation::Portrait, {0, 20, 320, 460}},
        {InterfaceOrientation::PortraitUpsideDown, {0, 20, 320, 460}},
        {InterfaceOrientation::LandscapeRight, {0, 20, 480, 300}},
        {InterfaceOrientation::LandscapeLeft, {0, 20, 480, 300}},
    };
    auto application = platform::Application::sharedApplication();
    for (const auto& c : cases) {
        // The status bar orientation is set before each conversion, so the platform's application
        // frame reflects that orientation.
        application->setStatusBarOrientation(c.orientation);
        EXPECT_EQ(AdMobModalViewController::convertApplicationFrameToOrientation(platform::Screen::applicationFrame(),
                                                                                 c.orientation),
                  c.turned)
            << int(c.orientation);
    }
    // A worked case on the 320 × 480 screen: width and height swap to 200 × 100, x becomes 480 −
    // 30 − 200 = 250 and y takes the old x, 10.
    EXPECT_EQ(AdMobModalViewController::convertApplicationFrameToOrientation({10, 30, 100, 200},
                                                                             InterfaceOrientation::LandscapeLeft),
              platform::Rect(250, 10, 200, 100));
    // Portrait is restored so later tests do not start turned.
    application->setStatusBarOrientation(InterfaceOrientation::Portrait);
}

TEST_F(ModalPageTest, OnTheWindowRoadThePageTurnsWithTheStatusBarAndTheHostsOrientationComesBackAtClose) {
    // The host's screen turns only to portrait; the page may turn as its allowed orientations say.
    struct Case {
        int allowed;
        double angle;  // the page view's turn in landscape right
        platform::Rect bounds;
    };
    const Case cases[] = {
        {2, std::numbers::pi / 2, {0, 0, 480, 320}},
        {0, 0, {0, 0, 320, 480}},
    };
    setSystemVersion("2.2.1");
    auto application = platform::Application::sharedApplication();
    auto banner = placedBanner(textAdReply(admob));
    for (const auto& c : cases) {
        auto page = newPage("page");
        page->setAllowedOrientations(c.allowed);
        page->commandeerScreenFromAdViewAnimationDelegate(banner, 0, wrapperOf(banner));
        clock.advance(0.4);

        application->setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
        auto view = page->view();
        auto turned = platform::AffineTransform::makeRotation(c.angle);
        // The transform's a and b terms are compared with a tolerance because a quarter-turn
        // rotation does not give an exact zero cosine.
        EXPECT_NEAR(view->transform().a, turned.a, 1e-9) << c.allowed;
        EXPECT_NEAR(view->transform().b, turned.b, 1e-9) << c.allowed;
        EXPECT_EQ(view->bounds(), c.bounds) << c.allowed;
        // In both cases the view stays centered on the middle of the 320 × 480 screen.
        EXPECT_EQ(view->center(), platform::Point(160, 240)) << c.allowed;
        // The host's last supported orientation stays portrait, and dismissal turns the status bar
        // back to it.
        EXPECT_EQ(page->lastPublisherSupportedOrientation(), InterfaceOrientation::Portrait);

        page->relinquishScreen();
        clock.advance(0.4);
        EXPECT_EQ(application->statusBarOrientation(), InterfaceOrientation::Portrait) << c.allowed;
        EXPECT_EQ(application->keyWindow(), window);
    }
}

TEST_F(ModalPageTest, TheWindowPictureIsGreyMasked) {
    window->setBackgroundColor(platform::Color::whiteColor());
    hostScreen()->view()->setBackgroundColor(platform::Color::whiteColor());
    // A picture of the same white window is taken twice, once without and once with the grey mask.
    auto plain = AdMobModalViewController::newScreenshotOfWindowAddGrayMask(*window, false);
    auto masked = AdMobModalViewController::newScreenshotOfWindowAddGrayMask(*window, true);
    EXPECT_TRUE(masked->isOpaque());
    ASSERT_TRUE(plain->image() && masked->image());
    EXPECT_EQ(masked->image()->size(), (platform::Size{320, 480}));
    auto pixel = [](const platform::ImageView& view) { return view.image()->CGImage()->pixel(160, 240); };
    // Without the mask the centre pixel keeps the window's full white.
    EXPECT_EQ(pixel(*plain).r, 255);
    // White 0.2 at alpha 0.9 over white: 0.2 x 0.9 + 1 x 0.1 = 0.28.
    EXPECT_NEAR(pixel(*masked).r, 0.28 * 255, 2);
}

}  // namespace
}  // namespace admob_test
