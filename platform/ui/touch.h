// Touch and Event: one finger on the screen, and one delivery of every finger that is down
// (an event carries all its touches, so a pinch arrives as one event with two touches).
//
// Touches are made by the touch drivers (touch_driver.h) for tests and the host; the
// window they land on delivers them (Window::sendEvent) to the view each touch began in.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

namespace platform {

class View;
class Window;

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class Touch {
public:
    Touch(std::shared_ptr<Window> window, Point locationInWindow, int tapCount, double timestamp);

    TouchPhase phase() const { return phase_; }
    int tapCount() const { return tapCount_; }
    double timestamp() const { return timestamp_; }
    // The view the touch began in (found by hit testing), and its window.
    std::shared_ptr<View> view() const { return view_; }
    std::shared_ptr<Window> window() const { return window_; }

    // In the coordinates of `view`; in the window's when `view` is null.
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    // Used by the drivers and the window.
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
    void setPhase(TouchPhase phase) { phase_ = phase; }
    void moveTo(Point locationInWindow, double timestamp);
    void setTimestamp(double timestamp) { timestamp_ = timestamp; }

private:
    std::shared_ptr<Window> window_;
    std::shared_ptr<View> view_;
    Point location_;
    Point previous_;
    int tapCount_;
    double timestamp_;
    TouchPhase phase_ = TouchPhase::Began;
};

class Event {
public:
    enum class Type { Touches = 0, Motion = 1 };

    Event(TouchSet touches, double timestamp) : touches_(std::move(touches)), timestamp_(timestamp) {}

    Type type() const { return Type::Touches; }
    double timestamp() const { return timestamp_; }
    const TouchSet& allTouches() const { return touches_; }
    TouchSet touchesForView(const View* view) const;
    TouchSet touchesForWindow(const Window* window) const;

private:
    TouchSet touches_;
    double timestamp_;
};

}  // namespace platform
