// The clip shapes of ad views: the largest centred circle (clip type 1) and the rounded
// rectangle of radius 10 (clip type 2), added to a graphics context as paths. The ad view,
// the clipped image view and the promo slider clip their drawing with them.
//
//   clipContextForClipType(view, ad->clipType);   // inside drawRect, on the current context
//
// Main thread only.
#pragma once

#include "platform/ui/geometry.h"

namespace platform {
class GraphicsContext;
class View;
}  // namespace platform

inline constexpr int kMMClipNone = 0;
inline constexpr int kMMClipCircle = 1;
inline constexpr int kMMClipRoundedRect = 2;
inline constexpr int kMMClipCornerRadius = 10;

// A closed path of four tangent arcs of `radius` joined by straight edges, its points
// rounded down to whole numbers.
void CGContextAddRoundedRect(platform::GraphicsContext& context, const platform::Rect& rect, int radius);
// The largest circle centred in `rect`.
void CGContextAddMaxCircle(platform::GraphicsContext& context, const platform::Rect& rect);
// The path of the clip type for `rect` (nothing for other types); true when one was added.
bool addClipPathForClipType(platform::GraphicsContext& context, const platform::Rect& rect, int clipType);
// Clips the current context to the view's bounds in the clip type's shape.
void clipContextForClipType(const platform::View& view, int clipType);
