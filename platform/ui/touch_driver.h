// TouchDriver: fingers on the screen, for tests and the host. Each step makes one touch
// event and sends it through the application (so a window subclass watching sendEvent sees
// it, and nothing arrives while the application ignores interaction). Points are in the
// window's coordinates; several points are several fingers (a pinch). Timestamps come from
// the clock, so the manual clock can space the steps.
//
//   platform::TouchDriver::tap(window, {160, 240});
//   platform::TouchDriver finger(window);
//   finger.begin({{100, 200}, {200, 200}});
//   finger.move({{80, 200}, {220, 200}});
//   finger.end();
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

namespace platform {

class Window;

class TouchDriver {
public:
    explicit TouchDriver(std::shared_ptr<Window> window);

    void begin(const std::vector<Point>& points, int tapCount = 1);
    // The same number of points as began; extra points are ignored.
    void move(const std::vector<Point>& points);
    void end();
    void cancel();

    static void tap(const std::shared_ptr<Window>& window, Point point, int tapCount = 1);
    // A one-finger drag in `steps` moves.
    static void drag(const std::shared_ptr<Window>& window, Point from, Point to, int steps = 4);

private:
    void send();

    std::shared_ptr<Window> window_;
    TouchSet touches_;
};

}  // namespace platform
