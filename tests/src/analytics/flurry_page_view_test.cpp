/*
 * Tests how page views are counted: the 300 ms window in FlurryAPI::countPageView, and the
 * delegate proxies that countPageViews puts on navigation and tab bar controllers. The proxy takes
 * the controller's delegate slot, forwards all seven callbacks to any earlier delegate, passes its
 * shouldSelect answer back, and counts two page views across the seven. Counts land on whatever
 * session is current when a callback arrives. Recorder plays the earlier delegate and sendAllSeven
 * drives the proxies by hand.
 */
#include "src/analytics/flurry_page_view_delegate.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "tests/src/analytics/analytics_test.h"

namespace {

using testing::ElementsAre;

class FlurryPageViewTest : public AnalyticsTest {};

// A view within 300 ms of the last counted view is dropped, and 300 ms exactly is still inside.
// The window runs from the last counted view, not the last view: in 0, 0.2, 0.4 the view at 0.2 is
// dropped and 0.4 is 400 ms after the counted 0, so two count.
TEST_F(FlurryPageViewTest, PageViewsWithin300MillisecondsOfTheLastCountedOneCountOnce) {
    struct Case {
        std::vector<double> views;  // seconds after the case's start
        std::int32_t counted;
    } cases[] = {{{0, 0.2}, 1}, {{0, 0.3}, 1}, {{0, 0.2, 0.4}, 2}, {{0, 0.4}, 2}};
    double caseStart = clock.now();
    for (const Case& c : cases) {
        caseStart += 100;  // whole seconds, so each view's time is the offset as exactly as it can be
        // Each case starts a new session whose count begins at zero.
        auto session = start();
        for (double view : c.views) {
            // Moves to the absolute time caseStart + view rather than stepping between views, so
            // rounding does not add up.
            clock.advance((caseStart + view) - clock.now());
            FlurryAPI::countPageView();
        }
        EXPECT_EQ(session->pageViewCount(), c.counted) << testing::PrintToString(c.views);
    }
}

// An earlier delegate that records every callback it hears.
struct Recorder : platform::NavigationControllerDelegate, platform::TabBarControllerDelegate {
    // Callback names in the order they arrived.
    std::vector<std::string> heard;
    // The answer to shouldSelect; false, so a proxy that passes it through is told apart from one
    // answering on its own.
    bool allowSelection = false;
    bool tabBarControllerShouldSelectViewController(platform::TabBarController&, platform::ViewController&) override {
        heard.push_back("shouldSelect");
        return allowSelection;
    }
    void tabBarControllerDidSelectViewController(platform::TabBarController&, platform::ViewController&) override {
        heard.push_back("didSelect");
    }
    void tabBarControllerWillBeginCustomizingViewControllers(
        platform::TabBarController&, const std::vector<std::shared_ptr<platform::ViewController>>&) override {
        heard.push_back("willBeginCustomizing");
    }
    void tabBarControllerWillEndCustomizingViewControllersChanged(
        platform::TabBarController&, const std::vector<std::shared_ptr<platform::ViewController>>&, bool) override {
        heard.push_back("willEndCustomizing");
    }
    void tabBarControllerDidEndCustomizingViewControllersChanged(
        platform::TabBarController&, const std::vector<std::shared_ptr<platform::ViewController>>&, bool) override {
        heard.push_back("didEndCustomizing");
    }
    void navigationControllerWillShowViewControllerAnimated(platform::NavigationController&, platform::ViewController&,
                                                            bool) override {
        heard.push_back("willShow");
    }
    void navigationControllerDidShowViewControllerAnimated(platform::NavigationController&, platform::ViewController&,
                                                           bool) override {
        heard.push_back("didShow");
    }
};

// Sends the seven callbacks through the proxies of `nav` and `tabs`, a second apart.
void sendAllSeven(platform::testing::ManualClock& clock, platform::NavigationController& nav,
                  platform::TabBarController& tabs, platform::ViewController& screen, bool* shouldSelect) {
    // After countPageViews these are the proxies, not the recorder.
    auto navProxy = nav.delegate();
    auto tabProxy = tabs.delegate();
    // An ASSERT in a void helper returns only from the helper; the calling test goes on.
    ASSERT_TRUE(navProxy && tabProxy);
    std::vector<std::shared_ptr<platform::ViewController>> screens;
    *shouldSelect = tabProxy->tabBarControllerShouldSelectViewController(tabs, screen);
    tabProxy->tabBarControllerDidSelectViewController(tabs, screen);
    // The one-second gap keeps the later counted callback outside the 300 ms window of the earlier
    // one, so both count.
    clock.advance(1);
    tabProxy->tabBarControllerWillBeginCustomizingViewControllers(tabs, screens);
    tabProxy->tabBarControllerWillEndCustomizingViewControllersChanged(tabs, screens, true);
    tabProxy->tabBarControllerDidEndCustomizingViewControllersChanged(tabs, screens, true);
    navProxy->navigationControllerWillShowViewControllerAnimated(nav, screen, true);
    navProxy->navigationControllerDidShowViewControllerAnimated(nav, screen, true);
}

TEST_F(FlurryPageViewTest, TheProxyForwardsTheSevenCallbacksAndCountsTwo) {
    auto session = start();
    auto recorder = std::make_shared<Recorder>();
    auto screen = std::make_shared<platform::ViewController>();
    auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    auto tabs = std::make_shared<platform::TabBarController>();
    nav->setDelegate(recorder);
    tabs->setDelegate(recorder);
    ASSERT_TRUE(FlurryAPI::countPageViews(nav));
    ASSERT_TRUE(FlurryAPI::countPageViews(tabs));
    // The proxy replaced the recorder and keeps it as the earlier delegate.
    EXPECT_NE(nav->delegate(), recorder);

    bool shouldSelect = true;
    sendAllSeven(clock, *nav, *tabs, *screen, &shouldSelect);
    EXPECT_THAT(recorder->heard, ElementsAre("shouldSelect", "didSelect", "willBeginCustomizing", "willEndCustomizing",
                                             "didEndCustomizing", "willShow", "didShow"));
    EXPECT_FALSE(shouldSelect) << "the earlier delegate's answer";
    EXPECT_EQ(session->pageViewCount(), 2);
}

TEST_F(FlurryPageViewTest, WithoutAnEarlierDelegateTheProxyAnswersYesAndStillCounts) {
    auto session = start();
    auto screen = std::make_shared<platform::ViewController>();
    auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    auto tabs = std::make_shared<platform::TabBarController>();
    FlurryAPI::countPageViews(nav);
    FlurryAPI::countPageViews(tabs);
    // Starts false, so the proxy's own yes is seen.
    bool shouldSelect = false;
    sendAllSeven(clock, *nav, *tabs, *screen, &shouldSelect);
    EXPECT_TRUE(shouldSelect);
    EXPECT_EQ(session->pageViewCount(), 2);
}

// The count goes to the session current when the screen is shown, not the one current when
// countPageViews was called: 20 s away ends the first session and activation starts a second.
TEST_F(FlurryPageViewTest, AShownScreenCountsOnTheSessionCurrentThen) {
    auto first = start();
    auto nav = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    FlurryAPI::countPageViews(nav);
    auto app = platform::Application::sharedApplication();
    app->resignActive();
    clock.advance(20);
    app->becomeActive();  // a new session
    auto second = FlurrySession::currentSession();
    ASSERT_NE(second, first);
    nav->pushViewControllerAnimated(std::make_shared<platform::ViewController>(), false);
    EXPECT_EQ(second->pageViewCount(), 1);
    EXPECT_EQ(first->pageViewCount(), 0);
}

TEST_F(FlurryPageViewTest, APlainScreenIsRefused) {
    start();
    auto screen = std::make_shared<platform::ViewController>();
    // Only navigation and tab bar controllers get a proxy; a plain view controller or null gives
    // nullptr.
    EXPECT_EQ(FlurryAPI::countPageViews(screen), nullptr);
    EXPECT_EQ(FlurryAPI::countPageViews(nullptr), nullptr);
}

}  // namespace
