#include "platform/foundation/timer.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop_internal.h"

namespace platform {

namespace {
// The shortest repeat interval; a zero interval would fire without end.
constexpr double kMinimumRepeatInterval = 0.0001;
}  // namespace

Timer::Timer(double interval, bool repeats, Callback callback)
    : interval_(repeats ? std::max(interval, kMinimumRepeatInterval) : std::max(interval, 0.0)),
      repeats_(repeats),
      callback_(std::move(callback)) {
    fireDate_ = Clock::now() + interval_;
}

std::shared_ptr<Timer> Timer::create(double interval, bool repeats, Callback callback) {
    struct Shared : Timer {  // one allocation for the timer and its count
        Shared(double i, bool r, Callback c) : Timer(i, r, std::move(c)) {}
    };
    return std::make_shared<Shared>(interval, repeats, std::move(callback));
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback, std::string_view mode) {
    auto timer = create(interval, repeats, std::move(callback));
    RunLoop::current().addTimer(timer, mode);
    return timer;
}

void Timer::invalidate() {
    valid_ = false;
    std::shared_ptr<Timer> released;  // the loop's reference, dropped after its lock
    auto loop = loop_.lock();
    if (loop) detail::RunLoopInternals::removeTimer(*loop, this, released);
    // The callback (and what it captures) goes now, unless it is running or belongs to
    // another thread's loop, which may be about to call it.
    if ((!loop || loop->isCurrent()) && firing_ == 0) callback_ = nullptr;
}

void Timer::fire() { fireFromLoop(); }

void Timer::fireFromLoop() {
    if (!valid_ || !callback_) return;
    auto keep = shared_from_this();  // the callback may drop the last other reference
    struct Firing {
        Timer& timer;
        explicit Firing(Timer& t) : timer(t) { ++timer.firing_; }
        ~Firing() {
            if (--timer.firing_ > 0) return;
            if (!timer.repeats_)
                timer.invalidate();
            else if (!timer.valid_)
                timer.callback_ = nullptr;
        }
    } firing(*this);
    WorkAccount::Scope scope(account_);
    callback_(*this);
}

void Timer::setFireDate(double date1970) {
    fireDate_ = date1970;
    if (!valid_) return;
    if (auto loop = loop_.lock()) detail::RunLoopInternals::rescheduleTimer(*loop, this, date1970);
}

}  // namespace platform
