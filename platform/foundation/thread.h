// Thread: a named OS thread with its own run loop (RunLoop::current() inside it).
//
//   auto t = platform::Thread::start("archive", [feed] { archive(feed); });   // joined when t goes
//   auto net = platform::Thread::startRunLoop("network");  // a long-lived loop thread
//   net->runLoop().post([] { ... });
//
// A Thread object may be used from any thread; join() from any thread but its own.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"

namespace platform {

class Thread {
public:
    // Runs `body` on a new thread; the thread ends when `body` returns.
    static std::shared_ptr<Thread> start(std::string name, std::function<void()> body);
    // A thread that runs its run loop until stop() (for long-lived worker loops).
    static std::shared_ptr<Thread> startRunLoop(std::string name);
    // Fire-and-forget: the thread is detached and owns itself.
    static void detach(std::string name, std::function<void()> body);

    ~Thread();  // joins (stopping the loop of a run-loop thread first)

    const std::string& name() const { return name_; }
    // The thread's loop; valid once start() has returned.
    RunLoop& runLoop();
    void stop();   // stops the run loop of a startRunLoop thread
    void join();
    bool isCurrent() const;

    // The name of the calling thread ("main" for the main thread).
    static std::string currentName();

    struct Impl;

private:
    Thread() = default;
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
