// Letting the application finish what a step started before the host prints the screen:
// the main run loop runs until no work is in flight (downloads, connections, web pages,
// form posts, messages being sent, archive writes, ad requests and their pages, an ad's
// click), or until a limit, whichever comes first. A timer or an animation due later does
// not hold the print: `wait` lets the clock run to it. Main thread only.
#pragma once

#include <memory>

namespace platform {
class View;
}

// Runs the main run loop until the app in `window` is idle (at most about 30 s a round).
void settleApplication(const std::shared_ptr<platform::View>& window);
