// Measures how long the main thread goes, in thread CPU time, between two turns of a task of
// the application's own: a task on no page's account that posts itself again each time it
// runs, so work that holds the thread (a page's script, a read, a set-up) shows as a long gap
// between two turns. `onTurn`, when given, runs at each turn, for a count of a test's own
// between turns. Header-only; main thread.
//
//   auto probe = testsupport::StretchProbe::start();
//   ... run the main loop ...
//   probe->stop();  // posts no more turns
//   EXPECT_LT(probe->longest(), 0.25);
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/work_account.h"

namespace testsupport {

class StretchProbe : public std::enable_shared_from_this<StretchProbe> {
public:
    // `clock`: the thread's seconds the gaps are measured in (its CPU time by default).
    static std::shared_ptr<StretchProbe> start(std::function<void()> onTurn = {},
                                               double (*clock)() = platform::WorkAccount::threadCPUSeconds) {
        std::shared_ptr<StretchProbe> probe(new StretchProbe(std::move(onTurn), clock));
        probe->post();
        return probe;
    }

    void stop() { stopped_ = true; }
    // The longest gap between two turns so far, in seconds of the thread's CPU time.
    double longest() const { return longest_; }

private:
    StretchProbe(std::function<void()> onTurn, double (*clock)()) : onTurn_(std::move(onTurn)), clock_(clock), last_(clock()) {}

    void post() {
        platform::WorkAccount::Scope none(nullptr);  // the application's own work
        platform::RunLoop::main().post([self = shared_from_this()] { self->turn(); });
    }
    void turn() {
        double now = clock_();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
        if (stopped_) return;
        if (onTurn_) onTurn_();
        post();
    }

    std::function<void()> onTurn_;
    double (*clock_)();
    double last_;
    double longest_ = 0;
    bool stopped_ = false;
};

}  // namespace testsupport
