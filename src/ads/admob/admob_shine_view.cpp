/*
 * Sets up a clear, non-opaque view whose every draw paints the translucent shine over black at 40
 * %; the Redraw content mode makes a resize draw it afresh.
 */
#include "src/ads/admob/admob_shine_view.h"

#include "src/ads/admob/admob_shine_drawing.h"

AdMobShineView::AdMobShineView(platform::Rect frame) : platform::View(frame) {
    setOpaque(false);
    setBackgroundColor(platform::Color::clearColor());
    setContentMode(platform::ViewContentMode::Redraw);
}

void AdMobShineView::drawRect(const platform::Rect&) {
    drawTranslucentShineBackgroundWithBaseColor(*this, platform::Color::colorWithWhiteAlpha(0, 0.4));
}
