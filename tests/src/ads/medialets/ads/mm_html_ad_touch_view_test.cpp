// The touch view over an HTML ad: what reaches its target as a gesture begins, moves and
// ends, by finger count and tap count, and that nothing goes up its own chain instead.
#include "src/ads/medialets/ads/mm_html_ad_touch_view.h"

#include <gtest/gtest.h>

#include "platform/ui/touch.h"
#include "platform/ui/touch_driver.h"
#include "platform/ui/window.h"

namespace {

using Calls = std::vector<std::string>;

// Writes down each delivery as its phase and its number of touches ("began 1").
class RecordingResponder : public platform::Responder {
public:
    void touchesBegan(const platform::TouchSet& t, const platform::Event*) override { record("began", t); }
    void touchesMoved(const platform::TouchSet& t, const platform::Event*) override { record("moved", t); }
    void touchesEnded(const platform::TouchSet& t, const platform::Event*) override { record("ended", t); }
    void touchesCancelled(const platform::TouchSet& t, const platform::Event*) override { record("cancelled", t); }
    Calls calls;

private:
    void record(const char* phase, const platform::TouchSet& touches) {
        calls.push_back(std::string(phase) + " " + std::to_string(touches.size()));
    }
};

// The superview watches what climbs the touch view's own chain.
class WatchedSuperview : public platform::View {
public:
    using platform::View::View;
    void touchesBegan(const platform::TouchSet&, const platform::Event*) override { ++heard; }
    void touchesEnded(const platform::TouchSet&, const platform::Event*) override { ++heard; }
    int heard = 0;
};

TEST(MMHTMLAdTouchViewTest, OnlyAOneFingerRepeatedTapIsHeldBackAsItBegins) {
    struct Case {
        std::vector<platform::Point> fingers;
        int tapCount;
        bool cancelled;  // else ended
        Calls expected;
    };
    const platform::Point a{10, 10}, b{40, 20};
    const Case cases[] = {
        {{a}, 1, false, {"began 1", "moved 1", "ended 1"}},
        {{a}, 2, false, {"moved 1", "ended 1"}},
        {{a}, 3, true, {"moved 1", "cancelled 1"}},
        {{a}, 0, false, {"moved 1", "ended 1"}},  // a touch held down: no tap at all
        {{a, b}, 2, false, {"began 2", "moved 2", "ended 2"}},
        {{a, b}, 1, true, {"began 2", "moved 2", "cancelled 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fingers.size() << " finger(s), tap count " << c.tapCount);
        auto window = std::make_shared<platform::Window>();
        auto superview = std::make_shared<WatchedSuperview>(platform::Rect(0, 0, 320, 50));
        auto touchView = std::make_shared<MMHTMLAdTouchView>(superview->bounds());
        auto target = std::make_shared<RecordingResponder>();
        touchView->setTargetForTouches(target);
        superview->addSubview(touchView);
        window->addSubview(superview);
        window->makeKeyAndVisible();

        platform::TouchDriver driver(window);
        driver.begin(c.fingers, c.tapCount);
        std::vector<platform::Point> moved;
        for (auto p : c.fingers) moved.push_back({p.x + 5, p.y});
        driver.move(moved);
        if (c.cancelled) driver.cancel();
        else driver.end();
        EXPECT_EQ(target->calls, c.expected);
        EXPECT_EQ(superview->heard, 0);
    }
}

TEST(MMHTMLAdTouchViewTest, TheTargetIsNotKeptAlive) {
    auto window = std::make_shared<platform::Window>();
    auto touchView = std::make_shared<MMHTMLAdTouchView>(platform::Rect(0, 0, 320, 50));
    window->addSubview(touchView);
    window->makeKeyAndVisible();
    auto target = std::make_shared<RecordingResponder>();
    touchView->setTargetForTouches(target);
    std::weak_ptr<RecordingResponder> weak = target;
    target.reset();
    EXPECT_TRUE(weak.expired());
    platform::TouchDriver::tap(window, {10, 10});  // goes nowhere, harms nothing
    EXPECT_FALSE(touchView->targetForTouches());
}

}  // namespace
