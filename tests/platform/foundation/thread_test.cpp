/*
 * Tests Thread. start runs a body on a new named thread that has its own RunLoop, startRunLoop
 * keeps such a thread serving posted work until it is stopped, and detach runs a body without
 * keeping a handle. Thread::currentName reports "main" on the test's own thread.
 */
#include "platform/foundation/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/foundation/run_loop.h"

using platform::RunLoop;
using platform::Thread;

namespace {

TEST(Thread, StartRunsTheBodyOnANamedThreadWithItsOwnRunLoop) {
    std::string name;
    bool main = true;
    RunLoop* loop = nullptr;
    auto thread = Thread::start("archiver", [&] {
        name = Thread::currentName();
        main = RunLoop::isMainThread();
        loop = &RunLoop::current();
    });
    // runLoop() on the handle must be the same loop that RunLoop::current() returned inside the
    // body.
    RunLoop* advertised = &thread->runLoop();
    thread->join();
    EXPECT_EQ(name, "archiver");
    EXPECT_FALSE(main);
    EXPECT_EQ(loop, advertised);
    EXPECT_NE(loop, &RunLoop::main());
    EXPECT_EQ(Thread::currentName(), "main");
}

TEST(Thread, RunLoopThreadServesPostsUntilStopped) {
    auto thread = Thread::startRunLoop("network");
    std::string ranOn;
    // invoke returns only after the block has run on the thread's loop, so ranOn can be checked
    // right away.
    thread->runLoop().invoke([&] { ranOn = Thread::currentName(); });
    EXPECT_EQ(ranOn, "network");
    EXPECT_TRUE(thread->isCurrent() == false);

    // stop ends the loop, which lets join return.
    thread->stop();
    thread->join();  // returns: the loop stopped
}

TEST(Thread, DestroyingARunLoopThreadStopsAndJoinsIt) {
    std::atomic<int> served{0};
    {
        auto thread = Thread::startRunLoop("short");
        for (int i = 0; i < 10; ++i) thread->runLoop().post([&] { ++served; });
        thread->runLoop().invoke([] {});  // the posts before it have run
    }
    // Leaving the scope destroyed the handle, which stopped and joined the thread; all ten posts
    // had run by then.
    EXPECT_EQ(served, 10);
}

TEST(Thread, DetachedThreadRunsOnItsOwn) {
    std::mutex m;
    std::condition_variable cv;
    std::string name;
    Thread::detach("detached", [&] {
        std::lock_guard lock(m);
        name = Thread::currentName();
        cv.notify_all();
    });
    std::unique_lock lock(m);
    // Waits under the mutex for the body's write. The 30-second bound turns a thread that never
    // runs into a failure instead of a hang.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return !name.empty(); }));
    EXPECT_EQ(name, "detached");
}

}  // namespace
