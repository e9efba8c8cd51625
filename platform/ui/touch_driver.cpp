/*
 * Makes synthetic touch events. begin creates one Touch per point; move, end and cancel update
 * those same Touch objects. Each step wraps the current set in a new Event sent through the
 * application. end and cancel clear the set after sending, so the next gesture must start with
 * begin.
 */
#include "platform/ui/touch_driver.h"

#include "platform/foundation/clock.h"
#include "platform/ui/application.h"
#include "platform/ui/screen_update.h"
#include "platform/ui/touch.h"
#include "platform/ui/window.h"

namespace platform {

TouchDriver::TouchDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

void TouchDriver::send() {
    Event event(touches_, Clock::now());
    Application::sharedApplication()->sendEvent(event);
}

void TouchDriver::begin(const std::vector<Point>& points, int tapCount) {
    if (!window_) return;
    updateScreen();
    // Any touches left from an unfinished gesture are dropped without an end or cancel event.
    touches_.clear();
    double now = Clock::now();
    for (auto& p : points) touches_.push_back(std::make_shared<Touch>(window_, p, tapCount, now));
    send();
}

void TouchDriver::move(const std::vector<Point>& points) {
    double now = Clock::now();
    for (std::size_t i = 0; i < touches_.size(); ++i) {
        // Points pair with touches by index; unpaired touches become Stationary and only get the
        // new timestamp.
        if (i < points.size()) {
            touches_[i]->moveTo(points[i], now);
            touches_[i]->setPhase(TouchPhase::Moved);
        } else {
            touches_[i]->setPhase(TouchPhase::Stationary);
            touches_[i]->setTimestamp(now);
        }
    }
    send();
}

void TouchDriver::end() {
    double now = Clock::now();
    for (auto& t : touches_) {
        t->setPhase(TouchPhase::Ended);
        t->setTimestamp(now);
    }
    send();
    // Cleared only after sending, so the final event still carries the ended touches.
    touches_.clear();
}

void TouchDriver::cancel() {
    // Cancelled touches keep their last timestamps.
    for (auto& t : touches_) t->setPhase(TouchPhase::Cancelled);
    send();
    touches_.clear();
}

void TouchDriver::tap(const std::shared_ptr<Window>& window, Point point, int tapCount) {
    TouchDriver d(window);
    d.begin({point}, tapCount);
    d.end();
}

void TouchDriver::drag(const std::shared_ptr<Window>& window, Point from, Point to, int steps) {
    TouchDriver d(window);
    d.begin({from});
    // At least one move. Step i places the finger i/steps of the way: from (0,0) to (100,0) in 4
    // steps visits x = 25, 50, 75, 100.
    if (steps < 1) steps = 1;
    for (int i = 1; i <= steps; ++i)
        d.move({{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}});
    d.end();
}

}  // namespace platform
