// Holds the calling thread to a share of one core, as a phone busy with other apps holds
// the app's main thread: the thread is pinned to one of the processors it may use, and
// threads that only spin are pinned beside it, so the scheduler gives it about
// 1 / (spinners + 1) of that core (less when the machine is busier still). Threads the
// pinned thread starts meanwhile (a page's reading, a child process) share that core too.
// The thread's processors come back when it ends. For tests that count what a page does
// on a busy device: count work, never time, under it.
//
//   testsupport::SharedCore quarter(3);   // the calling thread now has about a quarter
#pragma once

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

class SharedCore {
public:
    explicit SharedCore(int spinners);
    ~SharedCore();
    SharedCore(const SharedCore&) = delete;
    SharedCore& operator=(const SharedCore&) = delete;

    // Whether the thread was pinned (false where the system refuses it: nothing held).
    bool held() const { return held_; }

private:
    cpu_set_t previous_{};
    bool held_ = false;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

}  // namespace testsupport
