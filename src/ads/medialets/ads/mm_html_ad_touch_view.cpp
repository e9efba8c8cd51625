/*
 * Passes every touch phase on to targetForTouches(), when it gives a target. A touch start is
 * dropped when its event holds a single touch whose tap count is not one, such as a double tap.
 * The later moves, ends and cancels of that touch are still passed on.
 */
#include "src/ads/medialets/ads/mm_html_ad_touch_view.h"

#include "platform/ui/touch.h"

namespace {

bool isOneFingerRepeatedTap(const platform::Event* event) {
    if (!event) return false;
    const auto& touches = event->allTouches();
    // Any tap count but one counts, zero included. An event with two or more touches is never
    // dropped.
    return touches.size() == 1 && touches.front()->tapCount() != 1;
}

}  // namespace

void MMHTMLAdTouchView::touchesBegan(const platform::TouchSet& touches, const platform::Event* event) {
    if (isOneFingerRepeatedTap(event)) return;
    if (auto target = targetForTouches()) target->touchesBegan(touches, event);
}

void MMHTMLAdTouchView::touchesMoved(const platform::TouchSet& touches, const platform::Event* event) {
    if (auto target = targetForTouches()) target->touchesMoved(touches, event);
}

void MMHTMLAdTouchView::touchesEnded(const platform::TouchSet& touches, const platform::Event* event) {
    if (auto target = targetForTouches()) target->touchesEnded(touches, event);
}

void MMHTMLAdTouchView::touchesCancelled(const platform::TouchSet& touches, const platform::Event* event) {
    if (auto target = targetForTouches()) target->touchesCancelled(touches, event);
}
