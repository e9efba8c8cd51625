/*
 * Provides the shared parts of layer animations: a printable form of animation values for the
 * record, the total active time, factory functions, and each kind's end values.
 * Layer::addAnimation records these end values and, when the animation keeps its end state, writes
 * them to the layer right away.
 */
#include "platform/ui/layer_animation.h"

#include <cmath>

#include "platform/foundation/format.h"
#include "platform/ui/layer.h"

namespace platform {

std::string describeAnimationValue(const AnimationValue& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return "nil"; }
        std::string operator()(double d) const { return format("%g", d); }
        std::string operator()(const Point& p) const { return p.description(); }
        std::string operator()(const Size& s) const { return s.description(); }
        std::string operator()(const Rect& r) const { return r.description(); }
        std::string operator()(const AffineTransform& t) const { return t.description(); }
        std::string operator()(const Color& c) const { return c.description(); }
        std::string operator()(const Transform3D& t) const { return t.description(); }
    };
    return std::visit(Visitor{}, v);
}

// Example: beginTime 1, effective duration 2, repeatCount 3, autoreverses, speed 2. That gives
// cycles = 6 and a total of 1 + 2·6/2 = 7. A repeatCount of zero or less counts as one cycle. A
// speed of zero, below zero or NaN gives infinity.
double Animation::activeDuration() const {
    double cycles = (repeatCount > 0 ? repeatCount : 1) * (autoreverses ? 2 : 1);
    if (!(speed > 0)) return std::numeric_limits<double>::infinity();
    return beginTime + effectiveDuration() * cycles / speed;
}

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<BasicAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(std::string keyPath) {
    auto a = std::make_shared<KeyframeAnimation>();
    a->keyPath = std::move(keyPath);
    return a;
}

namespace {
bool isSet(const AnimationValue& v) { return !std::holds_alternative<std::monostate>(v); }
}  // namespace

std::vector<std::pair<std::string, AnimationValue>> BasicAnimation::endValues(const Layer& layer) const {
    // An autoreversing animation ends where it started, so it reports no end value.
    if (autoreverses) return {};  // it ends where it started
    if (isSet(toValue)) return {{keyPath, toValue}};
    // byValue only counts as a double. It is added to fromValue, or to the layer's current value
    // if fromValue is unset. For example, opacity 0.5 by 0.25 ends at 0.75.
    if (std::holds_alternative<double>(byValue)) {
        AnimationValue start = isSet(fromValue) ? fromValue : layer.valueForKeyPath(keyPath);
        if (auto* d = std::get_if<double>(&start)) return {{keyPath, *d + std::get<double>(byValue)}};
    }
    return {};
}

std::vector<std::pair<std::string, AnimationValue>> KeyframeAnimation::endValues(const Layer&) const {
    if (values.empty()) return {};
    // Autoreversing keyframes end on the first value, not the last.
    return {{keyPath, autoreverses ? values.front() : values.back()}};
}

// The children are copied one by one, so the copy shares no child with the caller's group. Null
// entries are kept as they are.
std::shared_ptr<Animation> AnimationGroup::copy() const {
    auto g = std::make_shared<AnimationGroup>(*this);
    for (auto& a : g->animations)
        if (a) a = a->copy();
    return g;
}

std::vector<std::pair<std::string, AnimationValue>> AnimationGroup::endValues(const Layer& layer) const {
    std::vector<std::pair<std::string, AnimationValue>> out;
    // An autoreversing group reports nothing, whatever its children do. Otherwise it lists the
    // children's end values in order, and when two children share a path, both entries are kept.
    if (autoreverses) return out;
    for (auto& a : animations)
        if (a)
            for (auto& v : a->endValues(layer)) out.push_back(v);
    return out;
}

}  // namespace platform
