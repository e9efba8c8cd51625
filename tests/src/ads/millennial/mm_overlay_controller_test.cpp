// The overlay web view controller and the action view.
#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "src/ads/millennial/mm_action_view.h"
#include "src/ads/millennial/mm_ad_overlay_web_view_controller.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Rect;

class OverlayControllerTest : public platform::testing::TempHomeTest {
protected:
    // Builds a 320 by 480 window and makes it key; tests that need the overlay to appear call this
    // first, and the returned pointer keeps the window alive for the rest of the test.
    std::shared_ptr<platform::Window> keyWindow() {
        auto window = std::make_shared<platform::Window>(Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        return window;
    }
    // Every timer below runs on this manual clock, so time only passes when a test calls advance.
    platform::testing::ManualClock clock;
    // The controller is built before any window exists, so the tests decide whether a key window
    // is there when the overlay is shown.
    std::shared_ptr<MMAdOverlayWebViewController> controller = MMAdOverlayWebViewController::initWithTitle("Offer");
};

// With no key window the view has nowhere to go: it stays unloaded and no spinner is made, while
// the web view frame and header title set at creation are already in place.
TEST_F(OverlayControllerTest, WithoutAKeyWindowNothingChanges) {
    controller->overlayViewForAdView();
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_FALSE(controller->spinner());
    EXPECT_EQ(controller->adWebView()->frame(), Rect(0, 44, 320, 436));
    EXPECT_EQ(controller->headerTitle(), "Offer");
}

TEST_F(OverlayControllerTest, TheViewCurlsUpBelowTheStatusBar) {
    auto window = keyWindow();
    controller->setShowTitlebar(true);
    // Clearing first leaves only the show animation to count.
    platform::testing::clearRecordedAnimations();
    controller->overlayViewForAdView();
    // The view starts below the 20-point status bar, so its height is 480 less 20, or 460; the
    // spinner's centre (160, 230) is the middle of that 320 by 460 view.
    EXPECT_EQ(controller->view()->frame(), Rect(0, 20, 320, 460));
    EXPECT_EQ(controller->view()->superview(), window);
    // The web view sits under the 44-point toolbar: y 44, height 480 less 44.
    EXPECT_EQ(controller->adWebView()->frame(), Rect(0, 44, 320, 436));
    auto animations = platform::testing::recordedAnimations();
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(animations[0]->name, "ShowAdOverlayView");
    EXPECT_DOUBLE_EQ(animations[0]->duration, 0.5);
    EXPECT_EQ(animations[0]->transition, int(platform::ViewAnimationTransition::CurlUp));
    EXPECT_EQ(controller->spinner()->center(), (platform::Point{160, 230}));
    EXPECT_TRUE(controller->spinner()->isAnimating());
    // The loading label's top is 40 below the spinner's centre, and its text starts empty.
    EXPECT_EQ(controller->loadingLabel()->frame(), Rect(110, 270, 200, 35));
    EXPECT_EQ(controller->loadingLabel()->text(), "");
}

TEST_F(OverlayControllerTest, ATitleBarGivesAToolbarWhoseStopItemTakesTheViewDown) {
    auto window = keyWindow();
    controller->setShowTitlebar(true);
    controller->overlayViewForAdView();  // the window tells the controller its view appears
    ASSERT_TRUE(controller->toolbar());
    EXPECT_EQ(controller->toolbar()->frame(), Rect(0, 0, 320, 44));
    const auto& items = controller->toolbar()->items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1]->title(), "Offer");
    EXPECT_EQ(items[3]->systemItem(), platform::BarButtonSystemItem::Stop);
    const auto& subviews = controller->view()->subviews();
    // A view's position in the subview list is its drawing order, lower indices being drawn first.
    auto indexOf = [&](const std::shared_ptr<platform::View>& v) { return std::find(subviews.begin(), subviews.end(), v) - subviews.begin(); };
    EXPECT_LT(indexOf(controller->toolbar()), indexOf(controller->adWebView()));
    auto shown = controller->view();
    platform::testing::clearRecordedAnimations();
    // The Stop item's action removes the view, unloads it and drops the spinner, recording exactly
    // one hide animation.
    items[3]->sendAction();
    EXPECT_FALSE(shown->superview());
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_FALSE(controller->spinner());
    ASSERT_EQ(platform::testing::recordedAnimations().size(), 1u);
    EXPECT_EQ(platform::testing::recordedAnimations()[0]->name, "HideAdOverlayView");
}

// Without setShowTitlebar no toolbar is made: the web view fills the whole window, and a 30-point
// button sits in the bottom-right corner at 320 less 30 and 460 less 30; a touch down on it
// unloads the view.
TEST_F(OverlayControllerTest, WithoutTitleBarASmallButtonClosesOnTouchDown) {
    keyWindow();
    controller->overlayViewForAdView();
    EXPECT_FALSE(controller->toolbar());
    ASSERT_TRUE(controller->closeButton());
    EXPECT_EQ(controller->adWebView()->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(controller->closeButton()->frame(), Rect(290, 430, 30, 30));
    controller->closeButton()->sendActionsForControlEvents(platform::ControlEvent::TouchDown);
    EXPECT_FALSE(controller->isViewLoaded());
}

TEST_F(OverlayControllerTest, LoadingIsDoneTwoSecondsAfterALoadStartsButNeverAfterDestroyView) {
    keyWindow();
    // Holding loads keeps each request pending, so only the controller's two-second timer can end
    // the loading state.
    controller->adWebView()->setHoldsLoads(true);
    controller->overlayViewForAdView();
    auto spinner = controller->spinner();
    controller->adWebView()->loadRequest(platform::URLRequest(*platform::URL::URLWithString("http://127.0.0.1:1/a")));
    // At 1.9 s after the load started the spinner still turns; at exactly 2.0 s loadingDone stops
    // it and hides the label.
    clock.advance(1.9);
    EXPECT_TRUE(spinner->isAnimating());
    clock.advance(0.1);
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(controller->loadingLabel()->isHidden());

    controller->adWebView()->loadRequest(platform::URLRequest(*platform::URL::URLWithString("http://127.0.0.1:1/b")));
    controller->loadingLabel()->setHidden(false);  // the first load's end (superseded) ran loadingDone
    // destroyView must cancel load b's pending timer; the label was made visible by hand so that a
    // late loadingDone would show up as the label hidden again.
    controller->destroyView();
    clock.advance(2.0);
    EXPECT_FALSE(controller->loadingLabel()->isHidden());
}

// ---- The action view

TEST_F(OverlayControllerTest, TheActionViewShowsItsTextAndGoesAfterThreeSecondsAndAFade) {
    auto host = std::make_shared<platform::View>(Rect(0, 0, 320, 460));
    auto bezel = MMActionView::errorViewForViewWithText(host, "Could not open");
    // current() names the single action view on screen, set as soon as one is made.
    EXPECT_EQ(MMActionView::current(), bezel);
    EXPECT_EQ(bezel->superview(), host);
    // The bezel is 240 wide, centred across the host's 320 with 40 on each side.
    EXPECT_EQ(bezel->frame(), Rect(40, 96, 240, 154));
    EXPECT_EQ(bezel->textLabel()->text(), "Could not open");
    EXPECT_EQ(bezel->textLabel()->frame(), Rect(20, 87, 200, 60));
    EXPECT_FALSE(bezel->imageView()->image());  // "BWOwl.png" is not in the bundle
    // With user interaction disabled, touches pass through the bezel to the host.
    EXPECT_FALSE(bezel->isUserInteractionEnabled());
    // At 3.2 s the bezel is still shown; by 3.3 s the three-second delay and its fade are over, so
    // it is removed and current() is cleared.
    clock.advance(3.2);
    EXPECT_EQ(bezel->superview(), host);
    clock.advance(0.1);
    EXPECT_FALSE(bezel->superview());
    EXPECT_FALSE(MMActionView::current());
}

TEST_F(OverlayControllerTest, ASecondActionViewReplacesTheFirstAndKeepsItsOwnTime) {
    auto host = std::make_shared<platform::View>(Rect(0, 0, 320, 460));
    auto first = MMActionView::initForViewWithText(host, "one");
    clock.advance(2.0);
    // A new action view removes the previous one at once, two seconds after the first appeared.
    auto second = MMActionView::initForViewWithText(host, "two");
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(MMActionView::current(), second);
    clock.advance(1.3);  // the first one's fade ends: the second stays
    EXPECT_EQ(second->superview(), host);
    // At 5.3 s, 3.3 s after the second appeared, its own delay and fade are over.
    clock.advance(2.0);
    EXPECT_FALSE(second->superview());
}

}  // namespace
