// Screen: the device's one screen, 320 by 480 points at scale 1 unless a driver (a test or
// the host standing in for a larger device) gives it another size; the application frame
// is what the status bar leaves of it.
//
//   platform::Screen::setSize({768, 1024});   // driver: the tablet's screen
//
// Main thread only.
#pragma once

#include "platform/ui/geometry.h"

namespace platform {

class Screen {
public:
    static Rect bounds();
    // The driver: the screen's size in points, upright (setSize({}) restores 320 by 480).
    static void setSize(Size size);
    // (0, 20, width, height - 20) with the status bar shown in portrait, the whole screen without it.
    static Rect applicationFrame();
    static double scale() { return 1; }
};

inline constexpr double kStatusBarHeight = 20;

}  // namespace platform
