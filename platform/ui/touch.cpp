/*
 * Implements a touch's location tracking and an event's filtering of its touches. A touch stores
 * window coordinates and converts them into any view on demand through its window. moveTo keeps
 * the prior location for previousLocationInView.
 */
#include "platform/ui/touch.h"

#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform {

Touch::Touch(std::shared_ptr<Window> window, Point location, int tapCount, double timestamp)
    : window_(std::move(window)), location_(location), previous_(location), tapCount_(tapCount), timestamp_(timestamp) {}

Point Touch::locationInView(const View* view) const {
    // With no view or no window, the stored window-space point is returned unconverted.
    if (!view || !window_) return location_;
    return view->convertPointFromView(location_, window_.get());
}

Point Touch::previousLocationInView(const View* view) const {
    if (!view || !window_) return previous_;
    return view->convertPointFromView(previous_, window_.get());
}

void Touch::moveTo(Point location, double timestamp) {
    // previous_ always holds the location before the latest move; at construction both are equal.
    previous_ = location_;
    location_ = location;
    timestamp_ = timestamp;
}

TouchSet Event::touchesForView(const View* view) const {
    TouchSet out;
    // Matches by pointer identity and keeps the event's touch order.
    for (auto& t : touches_)
        if (t->view().get() == view) out.push_back(t);
    return out;
}

TouchSet Event::touchesForWindow(const Window* window) const {
    TouchSet out;
    for (auto& t : touches_)
        if (t->window().get() == window) out.push_back(t);
    return out;
}

}  // namespace platform
