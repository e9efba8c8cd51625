// Screen: the phone's one screen, 320 by 480 points at scale 1; the application frame is
// what the status bar leaves of it.
//
// Main thread only.
#pragma once

#include "platform/ui/geometry.h"

namespace platform {

class Screen {
public:
    static Rect bounds() { return Rect(0, 0, 320, 480); }
    // (0, 20, 320, 460) with the status bar shown, the whole screen without it.
    static Rect applicationFrame();
    static double scale() { return 1; }
};

inline constexpr double kStatusBarHeight = 20;

}  // namespace platform
