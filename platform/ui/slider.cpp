/*
 * Maps a touch's x position along the track to a value between min_ and max_, and draws a filled
 * track with a round thumb. Each touch handler passes to track(), which sets the value and decides
 * whether to send ValueChanged. drawRect maps the value back to x using the same 23-point thumb
 * margin.
 */
#include "platform/ui/slider.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/touch.h"

namespace platform {

namespace {
constexpr double kThumb = 23;
}  // namespace

Slider::Slider(Rect frame) : Control(frame) {}

void Slider::setValueAnimated(double v, bool) {
    // The upper bound is raised to min_ when max_ is below it, so an inverted range pins the value
    // to min_.
    value_ = std::clamp(v, min_, std::max(min_, max_));
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    min_ = v;
    // Reapplying the current value clamps it to the new range.
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    max_ = v;
    setValue(value_);
}

void Slider::track(const TouchSet& touches, const Event* event, bool final) {
    if (touches.empty() || !isEnabled()) return;
    double x = touches.front()->locationInView(this).x;
    double w = bounds().size.width - kThumb;
    // The thumb centre travels from kThumb/2 to width - kThumb/2. A 223-wide slider gives w = 200,
    // and a touch at x = 111.5 gives f = 0.5.
    double f = w > 0 ? std::clamp((x - kThumb / 2) / w, 0.0, 1.0) : 0;
    double before = value_;
    setValue(min_ + f * (max_ - min_));
    // While the finger moves, a continuous slider sends ValueChanged only when the value changes.
    // On lift, it is sent even if the value is unchanged.
    if ((continuous_ || final) && (value_ != before || final)) sendActionsForControlEvents(ControlEvent::ValueChanged, event);
}

void Slider::touchesBegan(const TouchSet& t, const Event* e) {
    Control::touchesBegan(t, e);
    track(t, e, false);
}

void Slider::touchesMoved(const TouchSet& t, const Event* e) {
    Control::touchesMoved(t, e);
    track(t, e, false);
}

void Slider::touchesEnded(const TouchSet& t, const Event* e) {
    // Tracking runs before the base touchesEnded, so the value is final before Control handles the
    // end of the touch.
    track(t, e, true);
    Control::touchesEnded(t, e);
}

void Slider::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    Rect b = bounds();
    // When max_ is not above min_, the thumb is drawn at the left end.
    double f = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    double x = kThumb / 2 + f * (b.size.width - kThumb);
    ctx->setFillColor(Color::colorWithRedGreenBlueAlpha(0.1, 0.45, 0.9, 1));
    ctx->fillRect(Rect(kThumb / 2, b.midY() - 4, x - kThumb / 2, 8));
    ctx->setFillColor(Color::colorWithWhiteAlpha(0.85, 1));
    ctx->fillRect(Rect(x, b.midY() - 4, b.size.width - kThumb / 2 - x, 8));
    ctx->setFillColor(Color::whiteColor());
    ctx->setStrokeColor(Color::grayColor());
    ctx->addEllipseInRect(Rect(x - kThumb / 2, b.midY() - kThumb / 2, kThumb, kThumb));
    ctx->drawPath(PathDrawingMode::FillStroke);
}

void Slider::describeAttributes(std::vector<std::string>& out) const { out.push_back(format("value=%g", value_)); }

}  // namespace platform
