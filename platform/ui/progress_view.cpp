/*
 * Keeps a progress value between 0 and 1 and draws it as a rounded track with a blue fill whose
 * width follows that value. setProgress clamps the value and asks for a redraw, and drawRect
 * paints the track first and then the fill over it.
 */
#include "platform/ui/progress_view.h"

#include <algorithm>

#include "platform/foundation/format.h"
#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"

namespace platform {

ProgressView::ProgressView(ProgressViewStyle style) : View(Rect(0, 0, 150, 9)), style_(style) { setOpaque(false); }

void ProgressView::setProgress(double p) {
    // Out-of-range input is pinned to the ends, so 1.4 is stored as 1 and -0.2 as 0, and the fill
    // can never be wider than the track.
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

void ProgressView::drawRect(const Rect&) {
    auto ctx = GraphicsGetCurrentContext();
    if (!ctx) return;
    Rect b = bounds();
    // The track is at most 9 tall and centred vertically. In a view 20 tall it spans from midY -
    // 4.5 to midY + 4.5.
    double h = std::min(9.0, b.size.height);
    Rect track(b.origin.x, b.midY() - h / 2, b.size.width, h);
    ctx->setFillColor(style_ == ProgressViewStyle::Bar ? Color::colorWithWhiteAlpha(0.3, 1) : Color::whiteColor());
    ctx->setStrokeColor(Color::colorWithWhiteAlpha(0.5, 1));
    ctx->addRoundedRect(track.inset(0.5, 0.5), h / 2);
    ctx->drawPath(PathDrawingMode::FillStroke);
    if (progress_ > 0) {
        ctx->setFillColor(Color::colorWithRedGreenBlueAlpha(0.12, 0.42, 0.88, 1));
        // The fill width is the track width times the progress, so a 150-wide track at 0.4 fills
        // 60. A radius of h / 2 gives the fill round ends like the track.
        ctx->addRoundedRect(Rect(track.origin.x, track.origin.y, track.size.width * progress_, h), h / 2);
        ctx->fillPath();
    }
}

void ProgressView::describeAttributes(std::vector<std::string>& out) const { out.push_back(format("progress=%g", progress_)); }

}  // namespace platform
