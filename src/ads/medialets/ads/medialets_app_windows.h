// The application's windows as the ad pages see them: pages that cover the screen go onto
// the first window, and a second window (a movie player's own) is where a playing movie's
// overlay belongs. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace medialets {

// The lowest visible window; null before the application shows one.
inline std::shared_ptr<platform::Window> firstWindow() {
    auto windows = platform::Application::sharedApplication()->windows();
    return windows.empty() ? nullptr : windows.front();
}

inline bool applicationHasTwoWindows() { return platform::Application::sharedApplication()->windows().size() >= 2; }

}  // namespace medialets
