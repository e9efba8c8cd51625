/*
 * Implements the spinner: a non-interactive, non-opaque view whose visibility follows the
 * animating flag and hidesWhenStopped. It is drawn as twelve spokes of rising opacity around the
 * centre of its bounds, gray or white by style.
 */
#include "platform/ui/activity_indicator_view.h"

#include <cmath>
#include <numbers>

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"

namespace platform {

// Starts hidden, because it is not animating yet and hidesWhenStopped defaults to true.
ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(style == ActivityIndicatorViewStyle::WhiteLarge ? Rect(0, 0, 37, 37) : Rect(0, 0, 20, 20)), style_(style) {
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

// The new setting takes effect at once: turning it off while stopped shows the view, and turning
// it on while stopped hides it.
void ActivityIndicatorView::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    setHidden(on && !animating_);
}

void ActivityIndicatorView::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    Rect b = bounds();
    // r is half the shorter side, which is 10 for a 20-point view. Spokes then run from 5 to 9
    // points from the centre and are 2 points wide.
    double r = std::min(b.size.width, b.size.height) / 2;
    Color c = style_ == ActivityIndicatorViewStyle::Gray ? Color::grayColor() : Color::whiteColor();
    ctx->setLineWidth(r / 5);
    ctx->setLineCap(LineCap::Round);
    for (int i = 0; i < 12; ++i) {
        double a = i * std::numbers::pi / 6;
        // Each spoke lies 30 degrees past the one before it. Alpha rises from 0.25 at i=0 to
        // 0.9375 at i=11.
        ctx->setStrokeColor(c.colorWithAlphaComponent(0.25 + 0.75 * i / 12.0));
        ctx->moveToPoint(b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5);
        ctx->addLineToPoint(b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9);
        ctx->strokePath();
    }
}

void ActivityIndicatorView::describeAttributes(std::vector<std::string>& out) const {
    out.push_back(animating_ ? "animating" : "stopped");
}

}  // namespace platform
