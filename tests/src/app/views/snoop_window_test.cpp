// The touch-watching window: touch sequences on the watched web view and the
// notifications they turn into.
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/web_view.h"
#include "src/app/views/point_helpers.h"
#include "src/app/views/snoop_window.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Point;
using platform::TouchDriver;

// The fixture builds a key window holding a web view below the 64-point top and a strip at y =
// 431. It watches the web view and records each posted notification name and any numeric object.
class SnoopWindowTest : public platform::testing::TempHomeTest {
public:  // the table's steps reach the fixture through a reference
    void SetUp() override {
        window = std::make_shared<SnoopWindow>();
        window->makeKeyAndVisible();
        web = std::make_shared<platform::WebView>(platform::Rect(0, 64, 320, 367));
        window->addSubview(web);
        strip = std::make_shared<platform::View>(platform::Rect(0, 431, 320, 49));
        window->addSubview(strip);
        // Only touches on the watched web view turn into notifications; the strip gives tests a
        // place to touch outside it.
        window->setWebView(web);
        // One observer token serves all six notifications. A notification's object, when present,
        // is read as a Value and kept as a zoom amount.
        for (const char* name : {kSingleTapNotification, kAutoHideNavBarNotification, kSwipeLeftNotification,
                                 kSwipeRightNotification, kZoomInNotification, kZoomOutNotification})
            platform::NotificationCenter::defaultCenter().addObserver(
                observer, name, nullptr, [this](const platform::Notification& n) {
                    posted.push_back(n.name);
                    if (n.object) zoomAmounts.push_back(n.objectAs<platform::Value>()->doubleValue());
                });
    }

    // A one-finger stroke from `a` to `b` taking `seconds`.
    void stroke(Point a, Point b, double seconds, int tapCount = 1) {
        // One driver carries the whole stroke. The clock moves between begin and move, so the
        // seconds set the stroke's speed.
        TouchDriver finger(window);
        finger.begin({a}, tapCount);
        clock.advance(seconds);
        finger.move({b});
        finger.end();
    }

    platform::testing::ManualClock clock;
    std::shared_ptr<SnoopWindow> window;
    std::shared_ptr<platform::WebView> web;
    std::shared_ptr<platform::View> strip;
    std::shared_ptr<int> observer = std::make_shared<int>(0);
    std::vector<std::string> posted;
    std::vector<double> zoomAmounts;
};

TEST_F(SnoopWindowTest, TouchSequencesBecomeNotifications) {
    // Each case runs its touches, waits a second so the delayed auto-hide can post, then compares
    // the names in order. The thresholds pinned: 9 points on each axis is still a tap but 10
    // across is not. A swipe needs at least 40 across and under 40 down and must be quick, since
    // 0.7 s is too slow. A pinch needs a change of more than 20. A double tap only auto-hides, and
    // touches outside the web view post nothing.
    struct Case {
        const char* name;
        std::function<void(SnoopWindowTest&)> touches;
        std::vector<std::string> expected;
    } cases[] = {
        {"quick tap", [](SnoopWindowTest& t) { TouchDriver::tap(t.window, {160, 200}); }, {"SingleTap"}},
        {"tap that wobbled 9 points", [](SnoopWindowTest& t) { t.stroke({160, 200}, {169, 191}, 0.1); }, {"SingleTap"}},
        {"tap that moved 10 points", [](SnoopWindowTest& t) { t.stroke({160, 200}, {170, 200}, 0.1); }, {"AutoHideNavBar"}},
        {"double tap", [](SnoopWindowTest& t) { TouchDriver::tap(t.window, {160, 200}, 2); }, {"AutoHideNavBar"}},
        {"scroll", [](SnoopWindowTest& t) { t.stroke({160, 400}, {160, 150}, 0.3); }, {"AutoHideNavBar"}},
        {"swipe right", [](SnoopWindowTest& t) { t.stroke({100, 200}, {160, 210}, 0.2); }, {"SwipeRight", "AutoHideNavBar"}},
        {"swipe left", [](SnoopWindowTest& t) { t.stroke({200, 200}, {150, 180}, 0.2); }, {"SwipeLeft", "AutoHideNavBar"}},
        {"40 across and 39 down", [](SnoopWindowTest& t) { t.stroke({100, 200}, {140, 239}, 0.2); }, {"SwipeRight", "AutoHideNavBar"}},
        {"40 across and 40 down", [](SnoopWindowTest& t) { t.stroke({100, 200}, {140, 240}, 0.2); }, {"AutoHideNavBar"}},
        {"39 across", [](SnoopWindowTest& t) { t.stroke({100, 200}, {139, 200}, 0.2); }, {"AutoHideNavBar"}},
        {"slow horizontal drag", [](SnoopWindowTest& t) { t.stroke({100, 200}, {200, 200}, 0.7); }, {"AutoHideNavBar"}},
        {"pinch apart by 30",
         [](SnoopWindowTest& t) {
             TouchDriver fingers(t.window);
             fingers.begin({{100, 200}, {200, 200}});
             fingers.move({{85, 200}, {215, 200}});
             fingers.end();
         },
         {"ZoomIn", "AutoHideNavBar"}},
        {"pinch together by 30",
         [](SnoopWindowTest& t) {
             TouchDriver fingers(t.window);
             fingers.begin({{100, 200}, {200, 200}});
             fingers.move({{115, 200}, {185, 200}});
             fingers.end();
         },
         {"ZoomOut", "AutoHideNavBar"}},
        {"pinch by exactly 20",
         [](SnoopWindowTest& t) {
             TouchDriver fingers(t.window);
             fingers.begin({{100, 200}, {200, 200}});
             fingers.move({{90, 200}, {210, 200}});
             fingers.end();
         },
         {"AutoHideNavBar"}},
        {"tap outside the web view", [](SnoopWindowTest& t) { TouchDriver::tap(t.window, {160, 450}); }, {}},
        {"swipe outside the web view", [](SnoopWindowTest& t) { t.stroke({100, 450}, {200, 455}, 0.2); }, {}},
    };
    for (const auto& c : cases) {
        posted.clear();
        // Advancing one second lets the half-second auto-hide post before the comparison.
        c.touches(*this);
        clock.advance(1);
        EXPECT_EQ(posted, c.expected) << c.name;
    }
}

TEST_F(SnoopWindowTest, ZoomCarriesTheChangeOfDistanceAndSwipesCountRightMinusLeft) {
    // Spreading the fingers from 100 apart to 140 apart reports 40, the growth in the distance
    // between them.
    TouchDriver fingers(window);
    fingers.begin({{100, 200}, {200, 200}});
    fingers.move({{80, 200}, {220, 200}});
    fingers.end();
    ASSERT_EQ(zoomAmounts.size(), 1u);
    EXPECT_DOUBLE_EQ(zoomAmounts[0], 40);

    // Two right swipes and one left leave yValue at 2 - 1 = 1; with that count, scrollUp is false
    // and scrollDown true.
    stroke({100, 200}, {200, 200}, 0.1);
    stroke({100, 200}, {200, 200}, 0.1);
    stroke({200, 200}, {100, 200}, 0.1);
    EXPECT_EQ(window->yValue(), 1);
    EXPECT_FALSE(window->scrollUp());
    EXPECT_TRUE(window->scrollDown());
}

TEST_F(SnoopWindowTest, AutoHideComesOnceHalfASecondAfterTheLastTouch) {
    // The second stroke restarts the timer. At 0.49 s after it ends nothing has posted, though
    // 0.89 s have passed since the first stroke. At 0.51 s exactly one AutoHideNavBar has posted,
    // and no second one follows.
    stroke({160, 400}, {160, 300}, 0.1);
    clock.advance(0.3);
    stroke({160, 400}, {160, 300}, 0.1);
    clock.advance(0.49);
    EXPECT_EQ(posted, std::vector<std::string>{});
    clock.advance(0.02);
    EXPECT_EQ(posted, std::vector<std::string>{"AutoHideNavBar"});
    clock.advance(2);
    EXPECT_EQ(posted.size(), 1u);
}

TEST_F(SnoopWindowTest, TheWatchedWebViewIsNotKeptAlive) {
    // The window holds the web view weakly. Once the test drops the last strong owner, webView()
    // is null and taps post nothing.
    std::weak_ptr<platform::WebView> weak = web;
    web->removeFromSuperview();
    web.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(window->webView(), nullptr);
    TouchDriver::tap(window, {160, 200});
    clock.advance(1);
    EXPECT_TRUE(posted.empty());
}

TEST(PointHelpers, DifferenceLengthAndDistance) {
    // (5, 7) - (2, 3) = (3, 4), a 3-4-5 triangle; (1, 1) to (4, 5) spans the same 3 by 4.
    EXPECT_EQ(CGPointSub({5, 7}, {2, 3}), (Point{3, 4}));
    EXPECT_DOUBLE_EQ(CGPointLen({3, 4}), 5);
    EXPECT_DOUBLE_EQ(CGPointDist({1, 1}, {4, 5}), 5);
}

}  // namespace
