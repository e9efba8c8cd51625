/*
 * Tests the platform run loop from the test thread, which the first test requires to own the main
 * loop, and from helper threads started with platform::Thread. The tests cover cross-thread
 * posting and invoke, stopping, private and common modes, delayed performs keyed by target and
 * selector, file-descriptor sources, before-waiting observers, and timers under both the real
 * clock and a ManualClock. Several tests spin RunLoop::current() with runUntil, runFor or runMode,
 * so a task or source one test leaves behind would run in a later one. kGenerous bounds every
 * wait, so a broken loop fails instead of hanging.
 */
#include "platform/foundation/run_loop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop_observer.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/timer.h"

using platform::RunLoop;

namespace {

// Upper bound for runUntil and condition waits. A passing run returns long before it, so the value
// only decides how long a hung loop takes to fail.
constexpr double kGenerous = 30;  // real seconds; only reached when something is broken

// Other tests post to RunLoop::main() and then spin RunLoop::current(). That serves those tasks
// only if the test thread owns the main loop, and this test pins that precondition.
TEST(RunLoop, TheTestThreadIsTheMainThread) {
    EXPECT_TRUE(RunLoop::isMainThread());
    EXPECT_TRUE(RunLoop::main().isCurrent());
    EXPECT_EQ(&RunLoop::main(), &RunLoop::current());
}

// The worker is joined before runUntil, so all three tasks are queued before the loop serves any.
// onMain is a running AND, so a single task run off the main thread leaves it false.
TEST(RunLoop, TaskPostedFromAnotherThreadRunsOnTheMainLoopInOrder) {
    std::vector<int> order;
    std::atomic<bool> onMain{true};
    auto worker = platform::Thread::start("poster", [&] {
        for (int i = 0; i < 3; ++i)
            RunLoop::main().post([&, i] {
                onMain = onMain && RunLoop::isMainThread();
                order.push_back(i);
            });
    });
    worker->join();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return order.size() == 3; }, kGenerous));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onMain);
}

// invoke blocks the worker until the main loop has run the function, so result is set by the time
// invoke returns. The main thread must spin runUntil meanwhile, or the worker would never return,
// which is why join comes after runUntil. The second invoke's exception reaches the worker as a
// platform::Exception with its name and reason intact.
TEST(RunLoop, InvokeWaitsForTheResultAndRethrowsInTheCaller) {
    std::atomic<bool> done{false};
    int result = 0;
    std::string caught;
    auto worker = platform::Thread::start("invoker", [&] {
        RunLoop::main().invoke([&] { result = RunLoop::isMainThread() ? 42 : -1; });
        try {
            RunLoop::main().invoke([] { throw platform::Exception("TestException", "thrown on main"); });
        } catch (const platform::Exception& e) {
            caught = e.name() + ": " + e.reason();
        }
        done = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, kGenerous));
    worker->join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(caught, "TestException: thrown on main");
}

// On the loop's own thread, invoke runs the function at once instead of queueing it and waiting on
// itself. An exception reaches the caller with its own type.
TEST(RunLoop, InvokeOnTheLoopsOwnThreadRunsInline) {
    bool ran = false;
    RunLoop::current().invoke([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_THROW(RunLoop::current().invoke([] { throw std::runtime_error("inline"); }), std::runtime_error);
}

// The runLoop of a joined Thread stays reachable. invoke on it returns false and never runs the
// function, rather than blocking on a loop nobody serves.
TEST(RunLoop, InvokeOnALoopWhoseThreadEndedIsDroppedInsteadOfHanging) {
    auto gone = platform::Thread::start("short-lived", [] {});
    gone->join();
    bool ran = false;
    EXPECT_FALSE(gone->runLoop().invoke([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

// The first half stops the loop from inside a task that run serves. The second half stops it from
// another thread, with no ordering against run.
TEST(RunLoop, RunReturnsAfterStopFromATaskOrAnotherThread) {
    RunLoop::current().post([] { RunLoop::current().stop(); });
    RunLoop::current().run();  // returns: the posted task stopped it

    auto stopper = platform::Thread::start("stopper", [] { RunLoop::main().stop(); });
    RunLoop::main().run();  // returns whether the stop came before or during the run
    stopper->join();
}

// The deadline is 1000 seconds out, so a wait on an empty mode would hang here; runMode must see
// there is no source and return false at once.
TEST(RunLoop, RunModeWithoutSourcesReturnsFalseAtOnce) {
    EXPECT_FALSE(RunLoop::current().runMode("nothing-registered", platform::Clock::now() + 1000));
}

// A post with an explicit mode list and a Timer scheduled with a mode name are served only in that
// mode. The deadline is the ManualClock's current time, so runMode serves what is already due and
// returns. The expected order shows timers served before posts in a pass. runFor(0) then serves
// the default sources, after which the private mode has nothing left.
TEST(RunLoop, PrivateModeServesOnlyWhatIsRegisteredInIt) {
    platform::testing::ManualClock clock;
    RunLoop& loop = RunLoop::current();
    std::vector<std::string> ran;
    loop.post([&] { ran.push_back("common post"); });
    loop.post([&] { ran.push_back("private post"); }, {"test.private"});
    auto privateTimer = platform::Timer::scheduled(0, false, [&](platform::Timer&) { ran.push_back("private timer"); },
                                                   "test.private");
    auto defaultTimer = platform::Timer::scheduled(0, false, [&](platform::Timer&) { ran.push_back("default timer"); });

    EXPECT_TRUE(loop.runMode("test.private", clock.now()));
    EXPECT_EQ(ran, (std::vector<std::string>{"private timer", "private post"}));

    ran.clear();
    loop.runFor(0);
    EXPECT_EQ(ran, (std::vector<std::string>{"default timer", "common post"}));
    EXPECT_FALSE(loop.runMode("test.private", clock.now()));  // nothing left in it
}

// addCommonMode makes test.tracking one of the modes a plain post targets. test.other is never
// added, so the second plain post waits through runMode("test.other") and runs only under
// runFor(0). The empty post gives test.other a source, so runMode returns true instead of the
// no-source false.
TEST(RunLoop, AddedCommonModeServesCommonSourcesButAPlainPrivateModeDoesNot) {
    platform::testing::ManualClock clock;
    RunLoop& loop = RunLoop::current();
    loop.addCommonMode("test.tracking");
    int ran = 0;
    loop.post([&] { ++ran; });  // common modes

    EXPECT_TRUE(loop.runMode("test.tracking", clock.now()));
    EXPECT_EQ(ran, 1);

    loop.post([&] { ++ran; });
    loop.post([] {}, {"test.other"});  // so test.other has a source
    EXPECT_TRUE(loop.runMode("test.other", clock.now()));
    EXPECT_EQ(ran, 1);
    loop.runFor(0);
    EXPECT_EQ(ran, 2);
}

TEST(RunLoop, DelayedPerformsAreCancelledByTargetAndSelector) {
    platform::testing::ManualClock clock;
    RunLoop& loop = RunLoop::current();
    int a = 0, b = 0;
    std::vector<std::string> ran;
    loop.performAfterDelay(&a, "reload", 1, [&] { ran.push_back("a.reload"); });
    loop.performAfterDelay(&a, "hide", 1, [&] { ran.push_back("a.hide"); });
    loop.performAfterDelay(&b, "reload", 1, [&] { ran.push_back("b.reload"); });
    loop.performAfterDelay(&b, "hide", 3, [&] { ran.push_back("b.hide"); });

    loop.cancelPerforms(&a, "reload");
    clock.advance(0.5);
    EXPECT_TRUE(ran.empty());  // not due yet
    clock.advance(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a.hide", "b.reload"}));

    loop.cancelPerforms(&b);
    clock.advance(10);
    EXPECT_EQ(ran.size(), 2u);
}

TEST(RunLoop, SocketSourceWakesALoopWaitingOnTheManualClock) {
    platform::testing::ManualClock clock;
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    RunLoop& loop = RunLoop::current();
    std::string received;
    // Up to 16 bytes per callback, appended, so "ping" still matches if it arrives in pieces over
    // several passes.
    auto source = loop.addFdSource(fds[0], POLLIN, [&](short revents) {
        char buf[16];
        auto n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) received.append(buf, static_cast<std::size_t>(n));
    });
    double before = clock.now();
    auto writer = platform::Thread::start("writer", [&] { ASSERT_EQ(::write(fds[1], "ping", 4), 4); });

    // The writer works in real time while virtual time stands still, so it is descriptor
    // readiness, not the ManualClock, that must wake this wait.
    EXPECT_TRUE(loop.runUntil([&] { return received == "ping"; }, kGenerous));
    EXPECT_EQ(clock.now(), before);  // served without moving virtual time
    writer->join();
    loop.removeSource(source);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RunLoop, SourceRemovedByAnEarlierCallbackInTheSamePassIsNotCalled) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Writing into each end makes both descriptors readable before the loop runs, so a single pass
    // finds both ready.
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    ASSERT_EQ(::write(fds[0], "y", 1), 1);  // both ends readable
    RunLoop& loop = RunLoop::current();
    int calls = 0;
    // Set to 0 first because removeBoth captures them by reference and needs the ids assigned
    // after it is built.
    RunLoop::SourceId first = 0, second = 0;
    auto removeBoth = [&](short) {
        ++calls;
        loop.removeSource(first);
        loop.removeSource(second);
    };
    first = loop.addFdSource(fds[0], POLLIN, removeBoth);
    second = loop.addFdSource(fds[1], POLLIN, removeBoth);
    EXPECT_TRUE(loop.runUntil([&] { return calls > 0; }, kGenerous));
    // A timeout of 0 gives one more pass. calls staying 1 shows the second ready source was
    // skipped once an earlier callback removed it.
    loop.runUntil([] { return false; }, 0);
    EXPECT_EQ(calls, 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

// Two loops hand a token back and forth, by posts and through a socket in turn, thousands
// of times: a wake-up lost between a loop that spins before waiting and one that posts to
// it would leave both waiting for ever.
TEST(RunLoop, ThousandsOfHandOffsBetweenTwoLoopsLoseNoWakeUp) {
    // Each round crosses the threads both ways, alternating the wake path: even rounds go out by
    // socket and return by post, odd rounds the reverse.
    constexpr int kRounds = 4000;
    int fds[2];
    // SOCK_NONBLOCK makes the drain loops end when read returns -1 on an empty socket, instead of
    // blocking a loop thread.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    RunLoop& main = RunLoop::current();
    auto worker = platform::Thread::startRunLoop("echo");
    std::atomic<int> rounds{0};
    // Declared before answer and reply so both can capture it by reference; its body is assigned
    // below.
    std::function<void()> send;
    // The worker answers each token over the channel it did not come by.
    auto answer = [&] { main.post([&] { ++rounds; send(); }); };
    RunLoop::SourceId echo = 0;
    // Registered through invoke so the echo source is added on the worker's own thread and served
    // by its loop.
    worker->runLoop().invoke([&] {
        echo = worker->runLoop().addFdSource(fds[1], POLLIN, [&](short) {
            char token;
            while (::read(fds[1], &token, 1) == 1) answer();
        });
    });
    auto reply = main.addFdSource(fds[0], POLLIN, [&](short) {
        char token;
        while (::read(fds[0], &token, 1) == 1) {
            ++rounds;
            send();
        }
    });
    send = [&] {
        // Stops sending once kRounds is reached, which lets runUntil's predicate become true with
        // no token in flight.
        if (rounds >= kRounds) return;
        if (rounds % 2 == 0) {
            ASSERT_EQ(::write(fds[0], "t", 1), 1);  // the worker answers by a post
        } else {
            worker->runLoop().post([&] { ASSERT_EQ(::write(fds[1], "t", 1), 1); });  // answered through the socket
        }
    };
    send();
    EXPECT_TRUE(main.runUntil([&] { return rounds >= kRounds; }, kGenerous)) << rounds << " hand-offs";
    // The worker's source is removed on its own thread, and before worker.reset() and the closes.
    worker->runLoop().invoke([&] { worker->runLoop().removeSource(echo); });
    main.removeSource(reply);
    worker.reset();
    ::close(fds[0]);
    ::close(fds[1]);
}

// What a loop thread's before-waiting observer saw, for the test thread to wait on.
struct ObservedCounts {
    // Guards seen and pairs with changed.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> seen;
    // Read by observe on the loop thread too, so it needs no lock.
    int count = 0;  // changed on the loop's thread only

    // Records count at each before-waiting callback and wakes waitFor.
    void observe() {
        std::lock_guard lock(mutex);
        seen.push_back(count);
        changed.notify_all();
    }
    // Waits up to kGenerous for value to appear and returns a copy made under the lock. On timeout
    // it returns whatever was seen, so the assertions can report it.
    std::vector<int> waitFor(int value) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::duration<double>(kGenerous),
                         [&] { return std::find(seen.begin(), seen.end(), value) != seen.end(); });
        return seen;
    }
};

// The gate task blocks the loop until all three increments are queued, so they form one burst. The
// observer may fire while idle beforehand (count 0) and must next fire at 3. A 1 or 2 would mean
// the loop prepared to wait in the middle of the burst.
TEST(RunLoop, BeforeWaitingObserverRunsOncePerBurstOfTasks) {
    ObservedCounts observed;
    auto thread = platform::Thread::startRunLoop("observed");
    RunLoop& loop = thread->runLoop();
    platform::addBeforeWaitingObserver(loop, [&] { observed.observe(); });
    std::promise<void> gate;
    // A shared_future, because unlike std::future it can be copied along with the lambda.
    loop.post([opened = gate.get_future().share()] { opened.wait(); });
    for (int i = 0; i < 3; ++i) loop.post([&] { ++observed.count; });
    gate.set_value();
    auto seen = observed.waitFor(3);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 3);
    for (int count : seen) EXPECT_TRUE(count == 0 || count == 3) << count;  // never in the middle of the burst
}

TEST(RunLoop, TimerOnAnotherThreadsLoopFiresWhenTheClockAdvances) {
    platform::testing::ManualClock clock;
    auto thread = platform::Thread::startRunLoop("timers");
    std::atomic<int> fired{0};
    std::shared_ptr<platform::Timer> timer;
    // Created inside invoke so the timer is scheduled on the worker's loop, with the ManualClock
    // the test thread installed.
    thread->runLoop().invoke([&] { timer = platform::Timer::scheduled(5, false, [&](platform::Timer&) { ++fired; }); });

    clock.advance(4);
    clock.advance(1);
    // Advancing 4 and then 1 reaches the five-second fire time exactly, and the worker fires the
    // timer. The test thread spins only to wait for the atomic.
    EXPECT_TRUE(RunLoop::current().runUntil([&] { return fired == 1; }, kGenerous));
    thread->runLoop().invoke([&] { timer.reset(); });
}

TEST(RunLoop, RunForOnTheManualClockAdvancesIt) {
    platform::testing::ManualClock clock;
    double start = clock.now();
    int fired = 0;
    auto timer = platform::Timer::scheduled(2, false, [&](platform::Timer&) { ++fired; });
    // runFor on the ManualClock moves virtual time by its whole duration, firing the two-second
    // timer on the way.
    RunLoop::current().runFor(3);
    EXPECT_EQ(clock.now(), start + 3);
    EXPECT_EQ(fired, 1);
}

TEST(RunLoop, RunUntilOnTheManualClockLeavesTimersAlone) {
    platform::testing::ManualClock clock;
    int fired = 0;
    auto timer = platform::Timer::scheduled(1, false, [&](platform::Timer&) { ++fired; });
    // runUntil spends 0.01 real seconds and leaves the ManualClock still, so the one-second timer
    // cannot fire and the timeout makes it return false.
    EXPECT_FALSE(RunLoop::current().runUntil([&] { return fired > 0; }, 0.01));
    clock.advance(1);
    EXPECT_EQ(fired, 1);
}

// With nothing to wait for but its end and a timer, runFor sleeps until the timer and then
// until its end: its thread is woken for what it serves, never to look at the time.
TEST(RunLoop, RunForSleepsUntilItsNextTimerOrItsEnd) {
    // sleeps counts the times the loop was about to wait.
    int sleeps = 0, fired = 0;
    // A fresh std::thread gives a loop whose only things to wait for are this timer and runFor's
    // end.
    std::thread([&] {
        RunLoop& loop = RunLoop::current();
        platform::addBeforeWaitingObserver(loop, [&] { ++sleeps; });
        auto timer = platform::Timer::scheduled(0.1, false, [&](platform::Timer&) { ++fired; });
        loop.runFor(0.3);
    }).join();
    EXPECT_EQ(fired, 1);
    // Until the timer, then until the end (a signal may end a sleep early): it was every 10 ms.
    EXPECT_LE(sleeps, 4);
}

TEST(RunLoop, TaskThatThrowsLeavesTheRestQueued) {
    RunLoop& loop = RunLoop::current();
    bool second = false;
    loop.post([] { throw std::runtime_error("first"); });
    loop.post([&] { second = true; });
    // The first task's exception leaves runUntil with its own type after a single pass; the next
    // runUntil serves the task still queued.
    EXPECT_THROW(loop.runUntil([] { return false; }, 0), std::runtime_error);
    EXPECT_TRUE(loop.runUntil([&] { return second; }, kGenerous));
}

}  // namespace
