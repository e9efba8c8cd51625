// The HTTP client's work for the main thread (callbacks, progress, the activity
// indicator), gathered on the network thread and handed to the main loop as one task per
// burst of network events, so the main thread wakes once per burst (several requests'
// events, or a request's events served in one go) rather than once per event.
//
// The network thread hands its batch over when its loop is about to wait, and at once
// when a request finishes (its last callbacks are on the main loop before its queue hears
// of the finish). Order is kept: tasks reach the main loop in the order they were made.
//
// Only the network thread gathers; other threads (synchronous requests) post directly.
#pragma once

#include <functional>

#include "platform/foundation/run_loop.h"

namespace asi_detail {

// Makes the calling thread the network thread: main-thread work made there is gathered
// and handed over before its loop waits. Called once, on that thread.
void becomeNetworkThread();

// Queues `task` for the main thread: in the network thread's batch there, posted to the
// main loop elsewhere.
void postToMainThread(platform::Task task);

// Hands the network thread's batch to the main loop now (nothing elsewhere).
void flushMainThreadBatch();

}  // namespace asi_detail
