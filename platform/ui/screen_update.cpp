/*
 * Coalesces requests into one posted update: a pending flag blocks further posts until
 * updateScreen runs and clears it.
 */
#include "platform/ui/screen_update.h"

#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace platform {

namespace {
bool& screenUpdatePending() {
    static bool p = false;
    return p;
}
}  // namespace

void updateScreen() {
    // Cleared first, so a view invalidated during this pass schedules a fresh update.
    screenUpdatePending() = false;
    for (auto& w : Application::sharedApplication()->windows()) {
        w->layoutIfNeeded();
        w->displayIfNeeded();
    }
}

namespace detail {

void scheduleScreenUpdate() {
    if (screenUpdatePending() || !RunLoop::isMainThread()) return;
    screenUpdatePending() = true;
    RunLoop::main().post([] {
        // A direct updateScreen call before this runs clears the flag, so this task then does
        // nothing.
        if (screenUpdatePending()) updateScreen();
    });
}

}  // namespace detail
}  // namespace platform
