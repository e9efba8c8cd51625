#include "platform/ui/screen_update.h"

#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace platform {

namespace {
bool& pending() {
    static bool p = false;
    return p;
}
}  // namespace

void updateScreen() {
    pending() = false;
    for (auto& w : Application::sharedApplication()->windows()) {
        w->layoutIfNeeded();
        w->displayIfNeeded();
    }
}

namespace detail {

void scheduleScreenUpdate() {
    if (pending() || !RunLoop::isMainThread()) return;
    pending() = true;
    RunLoop::main().post([] {
        if (pending()) updateScreen();
    });
}

}  // namespace detail
}  // namespace platform
