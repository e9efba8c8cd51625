// Letting the application finish what a step started before the host prints the screen:
// the main run loop runs until no work is in flight (downloads, connections, web pages,
// form posts, messages being sent, archive writes, ad requests and their pages, an ad's
// click), or until a limit, whichever comes first. A timer or an animation due later does
// not hold the print: `wait` lets the clock run to it. A step has one bound for all its
// waits, whatever keeps it busy (a page that runs for ever counts as loading). Main thread
// only.
#pragma once

#include <functional>
#include <memory>

namespace platform {
class View;
}

// The longest one step waits, in all, for work in flight before the host prints the
// screen anyway (real seconds).
inline constexpr double kSettleLimitSeconds = 120;

// Runs the main run loop until `done` holds or `seconds` (real) have passed, and gives the
// seconds it ran.
using SettleWait = std::function<double(const std::function<bool()>& done, double seconds)>;

// Runs the main run loop until the app in `window` is idle, or for kSettleLimitSeconds.
void settleApplication(const std::shared_ptr<platform::View>& window);
// The same, each wait on `wait` (a test's loop, on which time passes as it says).
void settleApplication(const std::shared_ptr<platform::View>& window, const SettleWait& wait);
