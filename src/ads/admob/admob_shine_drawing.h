// The glossy backgrounds of the AdMob views: drawing additions for views, used by the
// banner's ad views and the video page's overlay bars.
//
//   void MyBar::drawRect(const platform::Rect&) {
//       drawTranslucentShineBackgroundWithBaseColor(*this, platform::Color::colorWithWhiteAlpha(0, 0.4));
//   }
//
// Each draws into the current graphics context (current_context.h); nothing without one.
// Main thread only (they read the view's geometry).
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace platform {
class View;
}

// White, then `base` from half transparent at the top to solid at 43.75 % of the height and
// solid below: the banner's shine.
void drawShineBackgroundWithBaseColor(const platform::View& view, const platform::Color& base);
// The same shine from `base` at `initialAlpha` to solid at `endPointY` of the height (a flex
// ad's gradient element).
void drawShineBackgroundWithBaseColorInitialAlphaEndPoint(const platform::View& view, const platform::Color& base,
                                                          double initialAlpha, double endPointY);

// `base`, a white gloss from the top to the middle, a light line along the top and bottom
// edges, and a light (dark) line along the left (right) edge where the view does not touch
// its superview's edge there.
void drawTranslucentShineBackgroundWithBaseColor(const platform::View& view, const platform::Color& base);

