// Layer animations: basic (from/to/by a value), keyframe (a list of values), group and
// transition animations, added to a view's layer under a key (layer.h).
//
// Headless, a layer animation has no frames. It is recorded when added; its delegate hears
// animationDidStart on the next run-loop pass and animationDidStopFinished(YES) after its
// duration (x repeats, x2 when it autoreverses) on the clock. Removing it first (by key,
// all at once, or by adding another under the same key) reports finished = NO. An
// animation that stays when done (removedOnCompletion NO with a forwards fill) shows its
// end value, which the layer then takes at once; any other leaves the model value on
// screen when it ends, as on the phone.
//
//   auto spin = platform::BasicAnimation::animationWithKeyPath("transform.rotation.z");
//   spin->toValue = std::numbers::pi;
//   spin->duration = 0.18;
//   spin->delegate = self;                        // weak
//   arrow->layer().addAnimation(spin, "flip");
//
// Main thread only.
#pragma once

#include <numbers>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace platform {

class Animation;
class Layer;

using AnimationValue = std::variant<std::monostate, double, Point, Size, Rect, AffineTransform, Color, Transform3D>;
std::string describeAnimationValue(const AnimationValue& v);

class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation& animation) {}
    virtual void animationDidStopFinished(Animation& animation, bool finished) {}
};

enum class FillMode { Removed = 0, Forwards = 1, Backwards = 2, Both = 3 };

inline constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

class Animation {
public:
    virtual ~Animation() = default;

    double duration = 0;       // 0 means the default of 0.25 seconds
    double beginTime = 0;      // a delay, in seconds from when it is added
    double timeOffset = 0;     // where in its own time it starts (it still runs its whole length)
    double speed = 1;          // its own time per second; 0 or less holds it (it never ends)
    double repeatCount = 0;
    bool autoreverses = false;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::Removed;
    std::string timingFunction;  // "linear", "easeIn", "easeOut", "easeInEaseOut" or empty
    std::weak_ptr<AnimationDelegate> delegate;

    // "basic", "keyframe", "group", "transition".
    virtual std::string kind() const = 0;
    virtual std::shared_ptr<Animation> copy() const = 0;
    // From being added to its end; infinite when it repeats for ever or is held.
    double activeDuration() const;
    double effectiveDuration() const { return duration > 0 ? duration : 0.25; }

    // The property changes this animation shows when it ends ((key path, end value) pairs).
    virtual std::vector<std::pair<std::string, AnimationValue>> endValues(const Layer& layer) const { return {}; }
    bool keepsEndState() const {
        return !removedOnCompletion && (fillMode == FillMode::Forwards || fillMode == FillMode::Both);
    }
};

class PropertyAnimation : public Animation {
public:
    std::string keyPath;
    bool additive = false;
    bool cumulative = false;
};

class BasicAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(std::string keyPath);
    AnimationValue fromValue;
    AnimationValue toValue;
    AnimationValue byValue;

    std::string kind() const override { return "basic"; }
    std::shared_ptr<Animation> copy() const override { return std::make_shared<BasicAnimation>(*this); }
    std::vector<std::pair<std::string, AnimationValue>> endValues(const Layer& layer) const override;
};

class KeyframeAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string keyPath);
    std::vector<AnimationValue> values;
    std::vector<double> keyTimes;
    // One per pair of neighbouring values (the names of Animation::timingFunction); empty: linear.
    std::vector<std::string> timingFunctions;
    std::string calculationMode;

    std::string kind() const override { return "keyframe"; }
    std::shared_ptr<Animation> copy() const override { return std::make_shared<KeyframeAnimation>(*this); }
    std::vector<std::pair<std::string, AnimationValue>> endValues(const Layer& layer) const override;
};

class AnimationGroup : public Animation {
public:
    static std::shared_ptr<AnimationGroup> animation() { return std::make_shared<AnimationGroup>(); }
    std::vector<std::shared_ptr<Animation>> animations;

    std::string kind() const override { return "group"; }
    std::shared_ptr<Animation> copy() const override;
    std::vector<std::pair<std::string, AnimationValue>> endValues(const Layer& layer) const override;
};

class TransitionAnimation : public Animation {
public:
    static std::shared_ptr<TransitionAnimation> animation() { return std::make_shared<TransitionAnimation>(); }
    std::string type = "fade";  // "fade", "moveIn", "push", "reveal"
    std::string subtype;        // "fromLeft", "fromRight", "fromTop", "fromBottom"

    std::string kind() const override { return "transition"; }
    std::shared_ptr<Animation> copy() const override { return std::make_shared<TransitionAnimation>(*this); }
};

}  // namespace platform
