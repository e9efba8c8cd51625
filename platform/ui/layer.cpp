/*
 * Implements a view's layer. Geometry, opacity, visibility, background and clipping are forwarded
 * to the owning view. Corner radius, border, anchor point and z position are stored here. An added
 * animation is copied and recorded, its end values are applied at once when it keeps its end
 * state, and a stop is scheduled after its active duration. finish and stopEarly mark the record
 * and notify the animation's delegate. animations_ (by key) and order_ (insertion order) must be
 * changed together on every add and removal.
 */
#include "platform/ui/layer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/animation_transaction.h"
#include "platform/ui/render.h"
#include "platform/ui/view.h"
#include "platform/ui/view_animation.h"

namespace platform {

Layer::Layer(View& view) : view_(view) {}

// The scheduled stop closure captures this, so it is cancelled here; otherwise finish would run on
// a destroyed layer. Delegates are not told about these endings.
Layer::~Layer() {
    // The view is going; its animations end with it, silently, and are over in the record.
    for (auto& [key, running] : animations_) {
        detail::cancelScheduled(running.stop);
        if (!running.done) running.record->stopped = true;
    }
}

Rect Layer::frame() const { return view_.frame(); }
void Layer::setFrame(const Rect& r) { view_.setFrame(r); }
Rect Layer::bounds() const { return view_.bounds(); }
void Layer::setBounds(const Rect& r) { view_.setBounds(r); }
Point Layer::position() const { return view_.center(); }
void Layer::setPosition(Point p) { view_.setCenter(p); }
AffineTransform Layer::transform() const { return view_.transform(); }
void Layer::setTransform(const AffineTransform& t) { view_.setTransform(t); }
double Layer::opacity() const { return view_.alpha(); }
void Layer::setOpacity(double o) { view_.setAlpha(o); }
bool Layer::isHidden() const { return view_.isHidden(); }
void Layer::setHidden(bool h) { view_.setHidden(h); }
std::optional<Color> Layer::backgroundColor() const { return view_.backgroundColor(); }
void Layer::setBackgroundColor(std::optional<Color> c) { view_.setBackgroundColor(std::move(c)); }
bool Layer::masksToBounds() const { return view_.clipsToBounds(); }
void Layer::setMasksToBounds(bool on) { view_.setClipsToBounds(on); }
void Layer::setNeedsDisplay() { view_.setNeedsDisplay(); }

// Negative values are clamped to zero, so -3 becomes 0. The same applies to the border width.
void Layer::setCornerRadius(double r) {
    cornerRadius_ = std::max(0.0, r);
    view_.setNeedsDisplay();
}

void Layer::setBorderWidth(double w) {
    borderWidth_ = std::max(0.0, w);
    view_.setNeedsDisplay();
}

void Layer::setBorderColor(std::optional<Color> c) {
    borderColor_ = std::move(c);
    view_.setNeedsDisplay();
}

AnimationValue Layer::valueForKeyPath(const std::string& k) const {
    if (k == "opacity") return opacity();
    if (k == "position") return position();
    if (k == "position.x") return position().x;
    if (k == "position.y") return position().y;
    if (k == "bounds") return bounds();
    if (k == "bounds.size") return bounds().size;
    if (k == "transform") return transform();
    // For a transform that scales by s and rotates by θ, a is s·cosθ and b is s·sinθ. So
    // "transform.scale" reads s·cosθ, and atan2(b, a) gives θ back.
    if (k == "transform.scale") return transform().a;
    if (k == "transform.rotation" || k == "transform.rotation.z") return std::atan2(transform().b, transform().a);
    // A missing background colour reads as the empty value.
    if (k == "backgroundColor") return backgroundColor() ? AnimationValue(*backgroundColor()) : AnimationValue();
    if (k == "cornerRadius") return cornerRadius_;
    if (k == "borderWidth") return borderWidth_;
    if (k == "zPosition") return zPosition_;
    return {};
}

void Layer::setValueForKeyPath(const std::string& k, const AnimationValue& v) {
    // d is null unless the value holds a double. A value whose type doesn't match its path is
    // silently not written. Writing "transform.scale" or "transform.rotation" replaces the whole
    // transform.
    const double* d = std::get_if<double>(&v);
    if (k == "opacity" && d) setOpacity(*d);
    else if (k == "position" && std::holds_alternative<Point>(v)) setPosition(std::get<Point>(v));
    else if (k == "position.x" && d) setPosition({*d, position().y});
    else if (k == "position.y" && d) setPosition({position().x, *d});
    else if (k == "bounds" && std::holds_alternative<Rect>(v)) setBounds(std::get<Rect>(v));
    else if (k == "bounds.size" && std::holds_alternative<Size>(v)) setBounds(Rect(bounds().origin, std::get<Size>(v)));
    else if (k == "transform" && std::holds_alternative<AffineTransform>(v)) setTransform(std::get<AffineTransform>(v));
    else if (k == "transform" && std::holds_alternative<Transform3D>(v)) setTransform(std::get<Transform3D>(v).affineTransform());
    else if (k == "transform.scale" && d) setTransform(AffineTransform::makeScale(*d, *d));
    else if ((k == "transform.rotation" || k == "transform.rotation.z") && d) setTransform(AffineTransform::makeRotation(*d));
    else if (k == "backgroundColor" && std::holds_alternative<Color>(v)) setBackgroundColor(std::get<Color>(v));
    else if (k == "cornerRadius" && d) setCornerRadius(*d);
    else if (k == "borderWidth" && d) setBorderWidth(*d);
    else if (k == "zPosition" && d) setZPosition(*d);
}

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const std::string& keyIn) {
    if (!animation) return;
    // An empty key gets a generated per-layer name: "animation-1", then "animation-2", and so on.
    std::string key = keyIn.empty() ? "animation-" + std::to_string(++anonymous_) : keyIn;
    // An animation already under this key is stopped early first, so its delegate hears that it
    // did not finish.
    if (auto it = animations_.find(key); it != animations_.end()) {
        stopEarly(it->second);
        animations_.erase(it);
        order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    }
    // The layer runs its own copy, so later changes to the caller's object don't affect it.
    auto copy = animation->copy();

    auto rec = std::make_shared<RecordedAnimation>();
    rec->kind = "layer";
    rec->name = key;
    rec->duration = copy->effectiveDuration();
    rec->delay = copy->beginTime;
    rec->layerAnimationKind = copy->kind();
    rec->transaction = AnimationTransaction::current();
    rec->startedAt = Clock::now();
    // The record holds the view weakly, so a record that outlives the view does not keep it alive.
    std::weak_ptr<View> weakView = platform::pointerCast<View>(view_.weak_from_this().lock());
    // End values are read before they are applied below, so each recorded change goes from the
    // current value to the end value.
    auto ends = copy->endValues(*this);
    for (auto& [path, value] : ends)
        rec->changes.push_back({weakView, path, describeAnimationValue(valueForKeyPath(path)), describeAnimationValue(value)});
    detail::addRecordedAnimation(rec);

    if (copy->keepsEndState())
        for (auto& [path, value] : ends) setValueForKeyPath(path, value);

    Running running{copy, rec, nullptr, false};
    // activeDuration is infinite when speed is not positive. Then no stop is scheduled, and the
    // animation runs until it is removed.
    double total = copy->activeDuration();
    // The closure captures copy, so finish can tell whether the entry under key is still this
    // animation.
    if (std::isfinite(total)) running.stop = detail::scheduleAfter(total, [this, key, copy] { finish(key, copy); });
    animations_[key] = running;
    order_.push_back(key);

    // animationDidStart is posted to the main run loop, so the delegate hears it after
    // addAnimation returns.
    if (!copy->delegate.expired())
        RunLoop::main().post([delegate = copy->delegate, copy] {
            if (auto d = delegate.lock()) d->animationDidStart(*copy);
        });
}

void Layer::finish(const std::string& key, const std::shared_ptr<Animation>& animation) {
    auto it = animations_.find(key);
    // A stop that fires after its key was reused by a newer animation finds a different pointer
    // and does nothing.
    if (it == animations_.end() || it->second.animation != animation) return;
    it->second.done = true;
    it->second.stop.reset();
    it->second.record->stopped = true;
    it->second.record->finished = true;
    // When removedOnCompletion is false, the entry stays listed with done set. Removing it later
    // reaches stopEarly, which returns without notifying again.
    if (animation->removedOnCompletion) {
        animations_.erase(it);
        order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
    }
    // Unlike an early stop, a completed finish calls the delegate right away, passing true.
    if (auto d = animation->delegate.lock()) d->animationDidStopFinished(*animation, true);
}

void Layer::stopEarly(Running& running) {
    detail::cancelScheduled(running.stop);
    running.stop.reset();
    // The done flag keeps an animation that already finished or stopped from being reported a
    // second time.
    if (running.done) return;
    running.done = true;
    running.record->stopped = true;
    running.record->finished = false;
    // Posted, so the delegate runs only after the caller has erased the entry.
    RunLoop::main().post([animation = running.animation] {
        if (auto d = animation->delegate.lock()) d->animationDidStopFinished(*animation, false);
    });
}

std::shared_ptr<Animation> Layer::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : it->second.animation;
}

void Layer::removeAnimationForKey(const std::string& key) {
    auto it = animations_.find(key);
    if (it == animations_.end()) return;
    stopEarly(it->second);
    animations_.erase(it);
    order_.erase(std::remove(order_.begin(), order_.end(), key), order_.end());
}

void Layer::removeAllAnimations() {
    // Iterates over a copy because each removal erases its key from order_.
    auto keys = order_;
    for (auto& k : keys) removeAnimationForKey(k);
}

// Keys come back in the order they were added. Re-adding a key moves it to the end.
std::vector<std::string> Layer::animationKeys() const { return order_; }

void Layer::renderInContext(GraphicsContext& context) { renderViewInContext(view_, context); }

}  // namespace platform
