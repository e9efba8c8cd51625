// The screen update: the layout pass (layoutSubviews where needed) and the display pass
// (drawRect where needed) over every visible window. A view that needs either schedules
// one update on the main run loop, as the phone does at the end of each loop pass; tests,
// the screen dump and the drivers run it at once with updateScreen().
//
// Main thread only.
#pragma once

namespace platform {

// Lays out and draws every visible window now.
void updateScreen();

namespace detail {
// Posts one screen update to the main run loop unless one is pending.
void scheduleScreenUpdate();
}  // namespace detail

}  // namespace platform
