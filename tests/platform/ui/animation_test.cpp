/*
 * Tests view and layer animations on a manual clock. Block animations are opened with
 * beginAnimationsContext, configured through static View setters and closed with commitAnimations.
 * Layer animations are added to a view's layer under a key. Each animation shows up in
 * testing::recordedAnimations(), which the tests inspect alongside the delegate callbacks fired as
 * the clock advances.
 */
#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/layer.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/ui_test.h"

namespace platform {
namespace {

class AnimationTest : public UITest {
protected:
    // Animation timing follows this clock, so advance() alone ends an animation.
    testing::ManualClock clock;
    // The bar starts at y 20 with height 44, so a 44-point upward move puts it at y -24.
    std::shared_ptr<View> bar = std::make_shared<View>(Rect(0, 20, 320, 44));
};

TEST_F(AnimationTest, BlockTakesItsEndStateAtOnceAndStopsAfterItsDuration) {
    auto owner = std::make_shared<int>(0);
    std::vector<std::string> stops;
    View::beginAnimationsContext("hideNavigationBarView", nullptr);
    View::setAnimationDuration(1.0);
    View::setAnimationBeginsFromCurrentState(true);
    View::setAnimationDelegate(owner);
    View::setAnimationDidStopSelector([&](const std::string& id, bool finished, void*) {
        stops.push_back(id + (finished ? " finished" : " cut"));
    });
    bar->setFrame(bar->frame().offset(0, -44));
    View::commitAnimations();

    // The model frame holds the end state as soon as the block commits. The from and to values are
    // kept on the record.
    EXPECT_EQ(bar->frame(), (Rect{0, -24, 320, 44}));
    auto recorded = testing::recordedAnimations();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0]->name, "hideNavigationBarView");
    EXPECT_EQ(recorded[0]->duration, 1.0);
    EXPECT_TRUE(recorded[0]->beginsFromCurrentState);
    auto change = recorded[0]->changeOf(bar.get(), "frame");
    ASSERT_TRUE(change);
    EXPECT_EQ(change->from, "{{0, 20}, {320, 44}}");
    EXPECT_EQ(change->to, "{{0, -24}, {320, 44}}");

    // 0.99 seconds is just short of the 1.0 second duration, and the further 0.02 crosses it,
    // firing the stop callback once with finished true.
    clock.advance(0.99);
    EXPECT_TRUE(stops.empty());
    clock.advance(0.02);
    EXPECT_EQ(stops, (std::vector<std::string>{"hideNavigationBarView finished"}));
    EXPECT_TRUE(recorded[0]->stopped);
}

TEST_F(AnimationTest, DidStopIsDroppedWhenTheDelegateIsGone) {
    auto owner = std::make_shared<int>(0);
    bool called = false;
    View::beginAnimationsContext("fade", nullptr);
    View::setAnimationDelegate(owner);
    View::setAnimationDidStopSelector([&](const std::string&, bool, void*) { called = true; });
    bar->setAlpha(0);
    View::commitAnimations();
    // With the delegate's owner released, the stop callback is skipped, but the alpha change still
    // stands.
    owner.reset();
    clock.advance(1);
    EXPECT_FALSE(called);
    EXPECT_EQ(bar->alpha(), 0);
}

class StopLog : public AnimationDelegate {
public:
    void animationDidStart(Animation&) override { events.push_back("start"); }
    void animationDidStopFinished(Animation&, bool finished) override { events.push_back(finished ? "stop YES" : "stop NO"); }
    std::vector<std::string> events;
};

TEST_F(AnimationTest, LayerAnimationStopsAfterItsDurationOrReportsNotFinishedWhenRemoved) {
    auto log = std::make_shared<StopLog>();
    auto spin = BasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->toValue = 3.14159;
    spin->duration = 0.18;
    spin->delegate = log;
    bar->layer().addAnimation(spin, "flip");
    // Adding a layer animation leaves the model value unchanged.
    EXPECT_TRUE(bar->transform().isIdentity());  // the model value stays; the animation shows its own
    EXPECT_EQ(bar->layer().animationKeys(), (std::vector<std::string>{"flip"}));
    // 0.2 seconds passes the 0.18 second duration: start and a finished stop are reported, and the
    // animation is removed from the layer.
    clock.advance(0.2);
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "stop YES"}));
    EXPECT_EQ(bar->layer().animationForKey("flip"), nullptr);

    log->events.clear();
    auto pulse = KeyframeAnimation::animationWithKeyPath("transform.scale");
    pulse->values = {1.0, 1.2, 1.0};
    pulse->duration = 1;
    pulse->repeatCount = kRepeatForever;
    pulse->delegate = log;
    bar->layer().addAnimation(pulse, "pulse");
    // An endlessly repeating animation is still running after 100 seconds. Removing it reports a
    // stop that is not finished, delivered through the main run loop.
    clock.advance(100);
    bar->layer().removeAllAnimations();
    RunLoop::main().runUntil([&] { return log->events.size() == 2; }, 1);
    EXPECT_EQ(log->events, (std::vector<std::string>{"start", "stop NO"}));
}

// An endless animation of a page ends when the page leaves its window (its subviews' with
// it), not when the page moves within the window; a page that goes ends its own in the
// record.
TEST_F(AnimationTest, EndlessLayerAnimationsEndWhenTheirViewLeavesTheWindowOrGoes) {
    auto window = std::make_shared<Window>();
    auto page = std::make_shared<View>(Rect(0, 20, 320, 460));
    auto other = std::make_shared<View>(Rect(0, 20, 320, 460));
    window->addSubview(page);
    window->addSubview(other);
    page->addSubview(bar);
    auto pulse = [] {
        auto animation = KeyframeAnimation::animationWithKeyPath("transform.scale");
        animation->values = {1.0, 1.2, 1.0};
        animation->repeatCount = kRepeatForever;
        return animation;
    };
    bar->layer().addAnimation(pulse(), "pulse");
    auto record = testing::recordedAnimations().back();

    // Moving the page under another view in the same window keeps the bar's animation running.
    other->addSubview(page);  // moved within the window: it still shows
    EXPECT_EQ(bar->layer().animationKeys(), (std::vector<std::string>{"pulse"}));
    EXPECT_FALSE(record->stopped);
    page->removeFromSuperview();
    EXPECT_TRUE(bar->layer().animationKeys().empty());
    EXPECT_TRUE(record->stopped);
    EXPECT_FALSE(record->finished);

    // This view is never put in a window. Destroying it still marks its animation as stopped.
    auto gone = std::make_shared<View>(Rect(0, 0, 10, 10));
    gone->layer().addAnimation(pulse(), "pulse");
    auto goneRecord = testing::recordedAnimations().back();
    gone.reset();
    EXPECT_TRUE(goneRecord->stopped);
}

TEST_F(AnimationTest, AnimationKeptAtItsEndShowsItsEndValue) {
    auto fade = BasicAnimation::animationWithKeyPath("opacity");
    fade->fromValue = 1.0;
    fade->toValue = 0.25;
    fade->removedOnCompletion = false;
    // Kept on the layer with a forwards fill, the opacity reads as its end value of 0.25 straight
    // away.
    fade->fillMode = FillMode::Forwards;
    auto group = AnimationGroup::animation();
    group->animations = {fade};
    group->removedOnCompletion = false;
    group->fillMode = FillMode::Both;
    bar->layer().addAnimation(group, "");
    EXPECT_EQ(bar->alpha(), 0.25);
    auto recorded = testing::recordedAnimations();
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(recorded.back()->layerAnimationKind, "group");
}

}  // namespace
}  // namespace platform
