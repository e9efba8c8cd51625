// RunLoop: one per thread, created on first use. It serves, in the mode it is run in:
// tasks posted from any thread, timers, delayed performs, and file-descriptor sources.
// It waits with poll(2), after a short spin when spins have been finding their event
// (WaitSpin), and is woken through a pipe. Time comes from platform::Clock.
//
// Modes: a source (timer, fd source, perform) is registered in one or more modes and is
// served only while the loop runs in one of them. kDefaultMode is what run(), runFor()
// and runUntil() use. kCommonModes is a set: a source registered in it is served in the
// default mode and in every mode added with addCommonMode(). A private mode ("the HTTP
// client's run-loop mode") serves only what is registered in it by name.
//
// The main run loop belongs to the thread that first calls RunLoop::main() (the host and
// the test main call it first thing). Every callback that reaches a screen runs there.
//
// On the manual clock (platform::testing::ManualClock) the drivers mean:
//   runFor(s)            advances the clock by s (as ManualClock::advance), so hosts and
//                        tests drive time the same way on either clock;
//   runUntil(p, t)       waits up to t REAL seconds for fds and posted tasks without moving
//                        the clock (tests with real loopback sockets); timers fire only as
//                        the clock is advanced, from this or any other thread;
//   runMode(m, until)    waits at most (until - now) real seconds, woken early by fds,
//                        posts and clock advances; run() waits until woken.
//
//   platform::RunLoop::main().post([=] { screen->reload(); });        // from any thread
//   platform::RunLoop::main().invoke([&] { result = model->count(); }); // waits; inline on main
//
// Thread-safety: post(), invoke(), wakeUp() and stop() may be called from any thread, and
// so may adding, changing and removing sources (the loop is woken to see them); running
// the loop (run, runMode, runUntil, runFor) and currentMode() only on its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Timer;
namespace detail {
struct RunLoopInternals;
}

using Task = std::function<void()>;

inline constexpr const char* kDefaultMode = "kCFRunLoopDefaultMode";
inline constexpr const char* kCommonModes = "kCFRunLoopCommonModes";

class RunLoop {
public:
    using SourceId = std::uint64_t;

    // This thread's loop (created on first use).
    static RunLoop& current();
    // The main thread's loop; the first thread to call this becomes the main thread.
    static RunLoop& main();
    static bool isMainThread();

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    bool isCurrent() const;

    // Runs `task` on this loop in the common modes. Any thread.
    void post(Task task);
    // Runs `task` in the given modes only (performSelector:…modes:).
    void post(Task task, std::vector<std::string> modes);
    // Runs `task` on this loop and waits for it; runs inline when called on this loop.
    // An exception thrown by the task is rethrown in the caller. Tasks posted to a loop
    // whose thread has ended are dropped: invoke() then returns false at once instead of
    // hanging (a worker still reporting while the process shuts down simply goes on).
    bool invoke(Task task);

    // Timers (Timer::scheduled adds to the current loop). The loop keeps a timer alive
    // until it is invalidated; a one-shot timer is invalidated after it fires.
    void addTimer(std::shared_ptr<Timer> timer, std::string_view mode = kDefaultMode);

    // Delayed performs, cancelled by target (and optionally by selector name).
    void performAfterDelay(const void* target, std::string selector, double delaySeconds, Task task,
                           std::vector<std::string> modes = {kDefaultMode});
    void cancelPerforms(const void* target, std::string_view selector = {});

    // File-descriptor sources: `callback` gets the poll revents. Served in `modes`. A source
    // may remove itself or others from its callback. A source whose fd is not open (POLLNVAL)
    // is removed after that callback, since it would otherwise keep the loop spinning.
    SourceId addFdSource(int fd, short events, std::function<void(short revents)> callback,
                         std::vector<std::string> modes = {kCommonModes});
    void setFdSourceEvents(SourceId id, short events);
    void removeSource(SourceId id);

    // Makes `mode` part of the common set on this loop.
    void addCommonMode(std::string mode);

    // Runs in the default mode until stop() is called. A stop() that arrives while no
    // run() is active makes the next run() return after one pass (no stop is lost to a race).
    void run();
    // One pass in `mode`: waits until `untilDate` (1970 seconds, from Clock) for something
    // to serve, serves what is ready, and returns. False when the mode has no sources
    // (nothing could ever wake it), as the platform's runMode:beforeDate: does.
    bool runMode(std::string_view mode, double untilDate);
    // Runs in the default mode until `predicate` holds (true) or `timeoutSeconds` pass (false).
    // The predicate is checked before the first pass, after every pass and at least every
    // 10 ms, so it may read state another thread changes without waking the loop.
    // runUntil(p, 0) makes one pass without waiting.
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
    // Runs in the default mode for `seconds` (on the manual clock: until it has been advanced
    // that far), sleeping between what it serves until the next timer, source or its end.
    void runFor(double seconds);
    // Makes run() return after the current pass; any thread. runUntil/runFor/runMode ignore it.
    void stop();
    // Wakes the loop from its wait; any thread.
    void wakeUp();

    // The mode the loop is running in now (empty when not running).
    std::string currentMode() const;

    struct Impl;

private:
    friend struct detail::RunLoopInternals;
    RunLoop();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
