/*
 * Draws an image view's image inside its clip shape, tests points against that shape, and runs its
 * action on single taps. setClipType stores the type and triggers a redraw; drawRect clips through
 * clipContextForClipType before drawing the image.
 */
#include "src/ads/medialets/ads/mm_clipped_image_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/image.h"
#include "platform/ui/touch.h"
#include "src/ads/medialets/ads/mm_clip_context.h"

MMClippedImageView::MMClippedImageView(std::shared_ptr<platform::Image> image) : platform::ImageView(std::move(image)) {
    setFrame(platform::Rect(0, 0, 10, 10));
}

MMClippedImageView::MMClippedImageView(platform::Rect frame) : platform::ImageView(frame) {
    setOpaque(false);
    setContentMode(platform::ViewContentMode::Redraw);
}

void MMClippedImageView::setClipType(int clipType) {
    clipType_ = clipType;
    setNeedsDisplay();
}

// Circle: a point hits if it lies within half the shorter side of the centre. With 100 by 60
// bounds the radius is 30, so (50,0) is exactly 30 away and misses. Rounded rectangles fall back
// to the plain pointInside test, apart from the zero point.
bool MMClippedImageView::clipPointInside(platform::Point point, const platform::Event* event) const {
    const bool shaped = clipType_ == kMMClipCircle || clipType_ == kMMClipRoundedRect;
    if (shaped && point.x == 0 && point.y == 0) return false;
    if (clipType_ == kMMClipCircle) {
        const platform::Rect area = bounds();
        const double radius = std::min(area.size.width, area.size.height) / 2;
        return std::hypot(point.x - area.midX(), point.y - area.midY()) < radius;
    }
    return pointInside(point, event);
}

void MMClippedImageView::drawRect(const platform::Rect& rect) {
    clipContextForClipType(*this, clipType_);
    if (image()) image()->drawInRect(rect);
}

// Skips touches whose tap count is 2 or more, and runs the action once for each remaining touch
// that ends inside the bounds. keep holds the view for the duration of the loop.
void MMClippedImageView::touchesEnded(const platform::TouchSet& touches, const platform::Event*) {
    if (!action_) return;
    auto keep = selfView();
    for (const auto& touch : touches) {
        if (touch->tapCount() >= 2) continue;
        if (bounds().contains(touch->locationInView(this))) action_(*this);
    }
}
