// LoopHandle: reaches a thread's run loop from any thread, safely after that thread has
// ended. A stream scheduled on a worker's loop may be closed from the main thread after
// the worker is gone (a feed download whose worker stopped running its loop); posting to
// a dead loop would touch freed memory, so posts go through the handle, which the
// thread's exit marks dead before its loop is destroyed.
//
// current() is called on the loop's own thread; post() and isAlive() from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"

namespace platform::net_detail {

class LoopHandle {
public:
    // The calling thread's loop (created on first use).
    static std::shared_ptr<LoopHandle> current();

    // The loop itself: only on its own thread.
    RunLoop& loop() { return *loop_; }
    bool isCurrent() const;
    bool isAlive() const;

    // Posts `task` in `modes` (all common modes when empty); false when the loop is gone.
    bool post(Task task, std::vector<std::string> modes = {});

    explicit LoopHandle(RunLoop* loop) : loop_(loop) {}
    void markDead();

private:
    mutable std::mutex mutex_;
    RunLoop* loop_;
    bool alive_ = true;
};

}  // namespace platform::net_detail
