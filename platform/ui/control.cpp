/*
 * Turns touches on a view into control events and runs the actions registered for them.
 * Registrations are records holding a weak target, the target's raw address for removal, and an
 * event mask. The touch handlers follow only the first touch of each set and compute "inside" with
 * a 70-point slop. They update the tracking and highlight flags, then send events through
 * sendActionsForControlEvents, which runs a copy of the records so actions can register or remove
 * during the loop.
 */
#include "platform/ui/control.h"

#include <algorithm>

#include "platform/ui/touch.h"

namespace platform {

namespace {
// A finger may stray this far outside a control and still count as inside it.
constexpr double kTouchSlop = 70;
}  // namespace

// Controls are not opaque, so views behind them show through where they draw nothing.
Control::Control(Rect frame) : View(frame) { setOpaque(false); }

void Control::addTargetActionForControlEvents(const std::shared_ptr<void>& target, Action action, unsigned events) {
    if (!action || events == 0) return;
    // The raw address is kept so removal still matches after the target is gone. hasTarget
    // separates a null target, which always runs, from an expired one.
    targets_.push_back({target, target.get(), bool(target), std::move(action), events});
}

void Control::removeTargetForControlEvents(const void* target, unsigned events) {
    for (auto& t : targets_)
        if (!target || t.identity == target) t.events &= ~events;
    // Clears the bits on each matching record and drops records left with no events. For example,
    // removing TouchDown from TouchDown|TouchUpInside keeps the record for TouchUpInside.
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }), targets_.end());
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (auto& t : targets_) all |= t.events;
    return all;
}

void Control::sendActionsForControlEvents(unsigned events, const Event* event) {
    // Holds the control alive while actions run, in case one releases it.
    auto keep = weak_from_this().lock();
    auto snapshot = targets_;  // an action may add or remove targets
    for (auto& t : snapshot) {
        if (!(t.events & events)) continue;
        if (t.hasTarget && t.target.expired()) continue;
        // Keeps the target alive for the length of its action.
        auto alive = t.target.lock();
        t.action(*this, event);
    }
}

void Control::setEnabled(bool on) {
    enabled_ = on;
    setNeedsDisplay();
}

void Control::setSelected(bool on) {
    selected_ = on;
    setNeedsDisplay();
}

void Control::setHighlighted(bool on) {
    highlighted_ = on;
    setNeedsDisplay();
}

// Combines the flags as bits; for example, disabled and selected gives 2|4 = 6.
unsigned Control::state() const {
    unsigned s = ControlState::Normal;
    if (highlighted_) s |= ControlState::Highlighted;
    if (!enabled_) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    return s;
}

void Control::touchesBegan(const TouchSet& touches, const Event* event) {
    // A disabled control never starts tracking, so the moved, ended and cancelled handlers ignore
    // its touches too.
    if (!enabled_ || touches.empty()) return;
    auto keep = weak_from_this().lock();
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    unsigned events = ControlEvent::TouchDown;
    if (touches.front()->tapCount() > 1) events |= ControlEvent::TouchDownRepeat;
    sendActionsForControlEvents(events, event);
}

void Control::touchesMoved(const TouchSet& touches, const Event* event) {
    if (!tracking_ || touches.empty()) return;
    auto keep = weak_from_this().lock();
    // The hit area is the bounds grown 70 points on every side; for example, a 30-wide control
    // counts x from -70 to 100 as inside.
    bool inside = bounds().inset(-kTouchSlop, -kTouchSlop).contains(touches.front()->locationInView(this));
    unsigned events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    // Enter and exit fire only on the move that crosses the slop edge.
    if (inside != touchInside_) events |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    touchInside_ = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(events, event);
}

void Control::touchesEnded(const TouchSet& touches, const Event* event) {
    if (!tracking_ || touches.empty()) return;
    auto keep = weak_from_this().lock();
    Point p = touches.front()->locationInView(this);
    bool inside = bounds().inset(-kTouchSlop, -kTouchSlop).contains(p);
    // Tracking ends before the actions run. tappedAt comes before TouchUpInside so a control's own
    // change is visible to those actions.
    tracking_ = false;
    touchInside_ = inside;
    setHighlighted(false);
    if (inside) tappedAt(p, event);
    sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside, event);
}

void Control::touchesCancelled(const TouchSet&, const Event* event) {
    if (!tracking_) return;
    auto keep = weak_from_this().lock();
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEvent::TouchCancel, event);
}

}  // namespace platform
