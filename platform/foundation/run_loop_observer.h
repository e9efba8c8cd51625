// Before-waiting observers of a run loop: a function the loop runs on its own thread
// whenever it has served what was ready and is about to wait for more. A thread that
// gathers work for another one hands it over there, once per burst of events instead of
// once per event.
//
//   platform::addBeforeWaitingObserver(platform::RunLoop::current(), [] { handOverBatch(); });
//
// May be called from any thread; an observer stays for the life of its loop.
#pragma once

#include "platform/foundation/run_loop.h"

namespace platform {

void addBeforeWaitingObserver(RunLoop& loop, Task observer);

}  // namespace platform
