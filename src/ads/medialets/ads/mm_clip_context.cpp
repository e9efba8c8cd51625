/*
 * Adds the clip paths of ad views to a graphics context and clips to them. addClipPathForClipType
 * picks the shape for a clip type, and clipContextForClipType applies it to the current context
 * using the view's bounds.
 */
#include "src/ads/medialets/ads/mm_clip_context.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/current_context.h"
#include "platform/ui/graphics_context.h"
#include "platform/ui/view.h"

// Starts at the middle of the left edge. Each arc uses a corner as its tangent point and ends at
// the middle of the next edge. For a 100 by 50 rect at the origin, the path starts at (0,25) and
// bends through (0,0), (100,0), (100,50) and (0,50).
void CGContextAddRoundedRect(platform::GraphicsContext& context, const platform::Rect& rect, int radius) {
    const double minX = std::floor(rect.minX()), maxX = std::floor(rect.maxX());
    const double minY = std::floor(rect.minY()), maxY = std::floor(rect.maxY());
    const double midX = std::floor(rect.midX()), midY = std::floor(rect.midY());
    context.moveToPoint(minX, midY);
    context.addArcToPoint(minX, minY, midX, minY, radius);
    context.addArcToPoint(maxX, minY, maxX, midY, radius);
    context.addArcToPoint(maxX, maxY, midX, maxY, radius);
    context.addArcToPoint(minX, maxY, minX, midY, radius);
    context.closePath();
}

// For a 100 by 60 rect at the origin the diameter is 60, so the circle sits in the square at
// (20,0), 60 by 60.
void CGContextAddMaxCircle(platform::GraphicsContext& context, const platform::Rect& rect) {
    const double w = rect.size.width, h = rect.size.height;
    const double diameter = std::min(w, h);
    context.addEllipseInRect(platform::Rect(rect.origin.x + (w - diameter) / 2, rect.origin.y + (h - diameter) / 2,
                                            diameter, diameter));
}

bool addClipPathForClipType(platform::GraphicsContext& context, const platform::Rect& rect, int clipType) {
    switch (clipType) {
        case kMMClipCircle: CGContextAddMaxCircle(context, rect); return true;
        case kMMClipRoundedRect: CGContextAddRoundedRect(context, rect, kMMClipCornerRadius); return true;
        default: return false;
    }
}

// Does nothing without a current context. beginPath discards any earlier path so that only the
// shape is clipped. A type with no shape adds nothing, so clip is skipped and drawing stays
// unclipped.
void clipContextForClipType(const platform::View& view, int clipType) {
    auto context = platform::GraphicsGetCurrentContext();
    if (!context) return;
    context->beginPath();
    if (addClipPathForClipType(*context, view.bounds(), clipType)) context->clip();
}
