/*
 * Moves the ad drawer between its two limits in response to drags and taps, and resizes the linked
 * web view by each applied move. The touch handlers keep the last touch point in the parent's
 * coordinates. Any move marks the touch as a drag. A touch that ends without a drag toggles the
 * drawer between its limits.
 */
#include "src/analytics/ads/flurry_ad_list_view.h"

#include <algorithm>

#include "platform/ui/touch.h"

FlurryAdListView::FlurryAdListView(const platform::Rect& frame) : platform::View(frame) {}

void FlurryAdListView::dragByYDisplacement(double dy) {
    platform::Rect moved = frame();
    double oldY = moved.origin.y;
    // The upper limit wins should the limits ever cross.
    double newY = std::max(std::min(oldY + dy, double(lowerLocationLimit_)), double(upperLocationLimit_));
    moved.origin.y = newY;
    setFrame(moved);
    // Uses the clamped move rather than dy: in the example, the web view changes by -89, not -150,
    // so its bottom stays at the drawer's top.
    if (webView()) updateWebViewFrame(newY - oldY);
}

void FlurryAdListView::dragToYPosition(double y) { dragByYDisplacement(y - frame().origin.y); }

void FlurryAdListView::updateWebViewFrame(double dh) {
    auto web = webView();
    if (!web) return;
    platform::Rect grown = web->frame();
    grown.size.height += dh;
    web->setFrame(grown);
}

platform::Point FlurryAdListView::touchLocation(const platform::TouchSet& touches) const {
    auto parent = superview();
    // Only the first touch counts; the parent's coordinates stay steady while the drawer itself
    // moves under the finger.
    return touches.front()->locationInView(parent ? parent.get() : nullptr);
}

void FlurryAdListView::touchesBegan(const platform::TouchSet& touches, const platform::Event*) {
    if (!touches.empty()) lastLocation_ = touchLocation(touches);
}

void FlurryAdListView::touchesMoved(const platform::TouchSet& touches, const platform::Event*) {
    if (touches.empty()) return;
    platform::Point location = touchLocation(touches);
    dragByYDisplacement(location.y - lastLocation_.y);
    lastLocation_ = location;
    dragInProgress_ = true;
}

void FlurryAdListView::touchesEnded(const platform::TouchSet& touches, const platform::Event*) {
    if (dragInProgress_) {
        if (!touches.empty()) dragByYDisplacement(touchLocation(touches).y - lastLocation_.y);
        dragInProgress_ = false;
        return;
    }
    // A tap at exactly the upper limit closes the drawer; a tap from anywhere else, including
    // between the limits, opens it.
    if (frame().origin.y == double(upperLocationLimit_))
        dragToYPosition(lowerLocationLimit_);
    else
        dragToYPosition(upperLocationLimit_);
}

void FlurryAdListView::touchesCancelled(const platform::TouchSet&, const platform::Event*) { dragInProgress_ = false; }
