// Timer: fires a callback on a run loop after an interval, once or repeatedly. The loop
// keeps the timer alive until it is invalidated; an invalidated timer never fires again.
// Owners that keep a timer invalidate it when they go away (the callback usually
// captures a weak pointer to its owner).
//
//   timer_ = platform::Timer::scheduled(20.0, false, [weak = weak_from_this()](platform::Timer&) {
//       if (auto self = weak.lock()) self->timedOut();
//   });
//   ...
//   timer_->invalidate();
//
// A repeating timer keeps its schedule: each fire date is the previous one plus the
// interval. On the real clock intervals missed while the loop was busy are skipped; on
// the manual clock every due one fires, in order. A non-positive interval means "as soon
// as possible" for a one-shot timer and 0.1 ms for a repeating one.
//
// A timer scheduled on the loop of the thread that schedules it carries the account of the
// work that did (work_account.h), and each fire runs on it.
//
// Create, schedule and invalidate on the loop's thread; invalidate() and setFireDate()
// are also safe from others.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_account.h"

namespace platform {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // A timer on the current thread's loop, in `mode`, first firing `interval` from now.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback,
                                            std::string_view mode = kDefaultMode);
    // A timer not yet on any loop (add it with RunLoop::addTimer).
    static std::shared_ptr<Timer> create(double interval, bool repeats, Callback callback);

    void invalidate();
    bool isValid() const { return valid_; }
    // Fires now (as the platform's fire: a one-shot timer is invalidated after it).
    void fire();

    double fireDate() const { return fireDate_; }
    void setFireDate(double date1970);
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }

    // Used by the run loop.
    void fireFromLoop();

private:
    Timer(double interval, bool repeats, Callback callback);
    double interval_;
    bool repeats_;
    Callback callback_;
    std::atomic<double> fireDate_{0};
    std::atomic<bool> valid_{true};
    int firing_ = 0;                // callback frames running now (it may invalidate itself)
    std::weak_ptr<RunLoop> loop_;   // set once, when first scheduled
    // The account of the work that scheduled it on its own thread's loop, which its fires
    // run on (work_account.h).
    std::shared_ptr<WorkAccount> account_;
    struct LoopKey {                // where the loop files it; guarded by the loop's lock
        double date = 0;
        std::uint64_t seq = 0;
        bool scheduled = false;
    } loopKey_;
    friend class RunLoop;
};

}  // namespace platform
