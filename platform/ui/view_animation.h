// View animations: the begin/commit blocks of the phone's view class, and the record of
// every animation (view blocks and layer animations) for tests.
//
// Headless, an animation has no frames: a property set inside a block takes its end value
// at once, and the block is recorded with its parameters and the changes made in it. What
// stays real is time: the did-stop callback runs on the main run loop after the block's
// delay and duration on the clock (the manual clock in tests), so code that waits for the
// end of an animation waits as long as it would on the phone.
//
//   View::beginAnimationsContext("hideNavigationBarView", nullptr);
//   View::setAnimationDuration(1.0);
//   View::setAnimationBeginsFromCurrentState(true);
//   View::setAnimationDelegate(self);
//   View::setAnimationDidStopSelector([](const std::string& id, bool finished, void*) { ... });
//   bar->setFrame(bar->frame().offset(0, -44));
//   View::commitAnimations();
//
// The class operations are members of View (view.h); this header adds the types and the
// record. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class View;

enum class ViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };
enum class ViewAnimationTransition { None = 0, FlipFromLeft = 1, FlipFromRight = 2, CurlUp = 3, CurlDown = 4 };

using AnimationWillStart = std::function<void(const std::string& animationID, void* context)>;
using AnimationDidStop = std::function<void(const std::string& animationID, bool finished, void* context)>;

// One recorded animation: a committed view block, or a layer animation.
struct RecordedAnimation {
    struct Change {
        std::weak_ptr<View> view;
        std::string property;  // "frame", "alpha", "transform", "opacity", ...
        std::string from;
        std::string to;
    };

    std::string kind;  // "block", "layer", or a controller transition: "navigation", "modal"
    std::string name;  // the block's animation ID, or the layer animation's key
    double duration = 0;
    double delay = 0;
    int curve = 0;
    bool beginsFromCurrentState = false;
    int transition = 0;                 // ViewAnimationTransition of a block
    std::string layerAnimationKind;     // "basic", "keyframe", "group", "transition"
    int transaction = 0;                // the AnimationTransaction a layer animation was added in, or 0
    std::vector<Change> changes;
    double startedAt = 0;               // clock seconds at commit
    bool stopped = false;
    bool finished = false;

    // The first change of `property` on `view`, or null.
    const Change* changeOf(const View* view, const std::string& property) const;
};

namespace testing {

// Every animation recorded since the last clear, oldest first.
std::vector<std::shared_ptr<RecordedAnimation>> recordedAnimations();
void clearRecordedAnimations();

}  // namespace testing

namespace detail {

// Used by views and layers.
bool insideAnimationBlock();
void recordAnimatedChange(View* view, const std::string& property, std::string from, std::string to);
void addRecordedAnimation(std::shared_ptr<RecordedAnimation> animation);
// Records a controller transition ("navigation" push/pop, "modal" present/dismiss, "tab"
// select); stopped at once, since the controllers finish their transitions at once.
void recordTransition(const std::string& kind, const std::string& name, double duration);
// Runs `fn` on the main run loop after `seconds` on the clock; the handle cancels it.
struct PendingStop;
std::shared_ptr<PendingStop> scheduleAfter(double seconds, std::function<void()> fn);
void cancelScheduled(const std::shared_ptr<PendingStop>& stop);
// Drops every pending did-stop (a test's teardown).
void cancelAllScheduled();

}  // namespace detail
}  // namespace platform
