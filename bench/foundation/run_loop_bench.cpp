// Run-loop costs: 100,000 posted tasks through a loop (on its own thread and from another
// thread) and 10,000 timers scheduled and fired (real clock and manual clock), each next
// to its natural peer: a plain mutex + condition-variable task queue, and a binary heap
// of timers. The ratios (run loop time / peer time) are printed after the table.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ratio_report.h"
#include "bench/support/run_benchmarks.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"
#include "platform/foundation/timer.h"

namespace {

constexpr int kTasks = 100'000;
constexpr int kTimers = 10'000;

// ---- posted tasks ----

void RunLoopPostSameThread(benchmark::State& state) {
    // Tasks posted to the current thread's loop run only when runUntil spins it. So all 100,000
    // are queued first and then drained, and count stays on the stack until runUntil returns.
    auto& loop = platform::RunLoop::current();
    for (auto _ : state) {
        int count = 0;
        for (int i = 0; i < kTasks; ++i) loop.post([&count] { ++count; });
        loop.runUntil([&] { return count == kTasks; }, 60);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(RunLoopPostSameThread)->Unit(benchmark::kMillisecond);

void PeerQueuePostSameThread(benchmark::State& state) {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    for (auto _ : state) {
        int count = 0;
        for (int i = 0; i < kTasks; ++i) {
            // The lock is taken once per push, as each post to the loop is a separate call.
            std::lock_guard lock(mutex);
            queue.push_back([&count] { ++count; });
        }
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex);
                if (queue.empty()) break;
                // The task is moved out and the lock released before it runs, so a task that posts
                // to this queue does not block on the mutex.
                task = std::move(queue.front());
                queue.pop_front();
            }
            task();
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(PeerQueuePostSameThread)->Unit(benchmark::kMillisecond);

void RunLoopPostCrossThread(benchmark::State& state) {
    // Being static, the target thread and its loop start on the first run and are reused by every
    // later repetition, keeping thread start-up out of the timing.
    static auto target = platform::Thread::startRunLoop("bench-target");
    auto& loop = target->runLoop();
    for (auto _ : state) {
        std::promise<void> done;
        int count = 0;  // touched on the target thread only
        for (int i = 0; i < kTasks; ++i)
            loop.post([&count, &done] {
                // The last task fulfils the promise, and the posting thread waits on it, so an
                // iteration ends only when all kTasks have run on the target thread.
                if (++count == kTasks) done.set_value();
            });
        done.get_future().wait();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
// Real time is measured because the work runs on another thread; the posting thread's CPU time
// would miss most of it.
BENCHMARK(RunLoopPostCrossThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: one consumer thread waiting on a condition variable.
class CondvarQueue {
public:
    // consumer_ is declared last, so mutex_, ready_ and queue_ exist before the thread starts
    // consume(). Declaring it earlier would let the thread touch members not yet built.
    CondvarQueue() : consumer_([this] { consume(); }) {}
    ~CondvarQueue() {
        // An empty function is the stop sign. Tasks posted before it still run first, in order;
        // then consume returns and join completes.
        post(nullptr);
        consumer_.join();
    }
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    void consume() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                // The predicate covers spurious wakeups and a notify sent before the consumer
                // began waiting.
                ready_.wait(lock, [&] { return !queue_.empty(); });
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!task) return;
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::thread consumer_;
};

void PeerQueuePostCrossThread(benchmark::State& state) {
    CondvarQueue queue;
    for (auto _ : state) {
        std::promise<void> done;
        int count = 0;
        for (int i = 0; i < kTasks; ++i)
            queue.post([&count, &done] {
                if (++count == kTasks) done.set_value();
            });
        done.get_future().wait();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(PeerQueuePostCrossThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- timers ----

// Fire dates spread over 10 s in a scrambled order, so scheduling is not just appending.
double delayOf(int i) { return (static_cast<long>(i) * 7919 % kTimers) * 0.001; }

void RunLoopTimersManualClock(benchmark::State& state) {
    auto& loop = platform::RunLoop::current();
    for (auto _ : state) {
        platform::testing::ManualClock clock;
        int fired = 0;
        // Holds each timer's shared_ptr until the iteration ends.
        std::vector<std::shared_ptr<platform::Timer>> timers;
        timers.reserve(kTimers);
        // 7919 is prime and shares no factor with 10000, so i * 7919 % 10000 visits each of 0 to
        // 9999 once. That gives delays from 0 to 9.999 s, for example i = 1 gives 7.919 s and i =
        // 2 gives 5.838 s.
        for (int i = 0; i < kTimers; ++i)
            timers.push_back(platform::Timer::scheduled(delayOf(i), false, [&fired](platform::Timer&) { ++fired; }));
        // Advancing 10 s passes the latest fire date of 9.999 s. The check right after requires
        // every callback to have run during advance.
        clock.advance(kTimers * 0.001);
        if (fired != kTimers) state.SkipWithError("not every timer fired");
        (void)loop;
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(RunLoopTimersManualClock)->Unit(benchmark::kMillisecond);

void RunLoopTimersRealClock(benchmark::State& state) {
    auto& loop = platform::RunLoop::current();
    for (auto _ : state) {
        int fired = 0;
        std::vector<std::shared_ptr<platform::Timer>> timers;
        timers.reserve(kTimers);
        // All due at once: measures scheduling and firing, not sleeping.
        for (int i = 0; i < kTimers; ++i)
            timers.push_back(platform::Timer::scheduled(0, false, [&fired](platform::Timer&) { ++fired; }));
        // With zero delays every timer is already due, and runUntil spins the loop until all
        // callbacks have run.
        loop.runUntil([&] { return fired == kTimers; }, 60);
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(RunLoopTimersRealClock)->Unit(benchmark::kMillisecond);

// The peer: a binary heap of (fire date, order, callback), popped in order.
void PeerTimerHeap(benchmark::State& state) {
    struct Entry {
        double date;
        int seq;
        std::function<void()> fire;
        // Orders by date, then by seq. With std::greater<> the priority_queue becomes a min-heap,
        // so the earliest date is on top and equal dates pop in scheduling order.
        bool operator>(const Entry& o) const { return date > o.date || (date == o.date && seq > o.seq); }
    };
    for (auto _ : state) {
        int fired = 0;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
        // Clock is read once, so every fire date is relative to the same now.
        double now = platform::Clock::now();
        for (int i = 0; i < kTimers; ++i) heap.push({now + delayOf(i), i, [&fired] { ++fired; }});
        while (!heap.empty()) {
            // The callback is copied out because top() returns a reference to the element that
            // pop() destroys.
            auto fire = heap.top().fire;
            heap.pop();
            fire();
        }
        benchmark::DoNotOptimize(fired);
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(PeerTimerHeap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    platform::RunLoop::main();
    bench::RatioReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter)) return 1;

    // UseRealTime adds the /real_time suffix to those names. Both timer benchmarks are divided by
    // the same heap peer.
    reporter.printRatios("\nratio (run loop / peer, lower is better):", {
        {"RunLoopPostSameThread", "PeerQueuePostSameThread"},
        {"RunLoopPostCrossThread/real_time", "PeerQueuePostCrossThread/real_time"},
        {"RunLoopTimersRealClock", "PeerTimerHeap"},
        {"RunLoopTimersManualClock", "PeerTimerHeap"},
    });
    return 0;
}
