/*
 * Tests OperationQueue and Operation scheduling. A width-one queue runs operations one at a time
 * by priority, then in insertion order. Dependencies hold across queues. Cancelled operations
 * finish without running, yet run their completion blocks. Concurrent operations keep their slot
 * from start() until finish(). The next concurrent operation starts on whichever thread frees the
 * slot, and a long chain of operations that finish inside start() must not nest calls. Block
 * operations run off the main thread with their own run loop. Waiting returns after the completion
 * block, adding an operation twice throws, and destroying a queue waits for, or runs, everything
 * it holds.
 */
#include "platform/foundation/operation_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/exception.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread.h"

using platform::BlockOperation;
using platform::Operation;
using platform::OperationQueue;
using Priority = platform::Operation::QueuePriority;

namespace {

// Records the order operations ran in and the most that ran at once.
struct Recorder {
    // Guards order, which operations on different worker threads append to.
    std::mutex mutex;
    std::vector<std::string> order;
    std::atomic<int> running{0};
    // Highest value of running seen by any operation, used to check a queue's width.
    std::atomic<int> mostAtOnce{0};

    // Makes a BlockOperation that counts itself as running, raises mostAtOnce if needed, records
    // its name and then stops counting itself.
    std::shared_ptr<Operation> op(std::string name) {
        return std::make_shared<BlockOperation>([this, name] {
            int now = ++running;
            int most = mostAtOnce;
            // On failure, compare_exchange_weak reloads most with the current value, so the loop
            // ends once the stored maximum is at least now. For example, with now 2 and most 1, it
            // stores 2.
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
            }
            {
                std::lock_guard lock(mutex);
                order.push_back(name);
            }
            --running;
        });
    }
};

TEST(OperationQueue, WidthOneRunsOneAtATimeHighestPriorityFirstThenInOrder) {
    Recorder rec;
    OperationQueue queue(1);
    // Suspending the queue keeps the first operation from starting as soon as it is added, so the
    // order below depends only on priority and insertion.
    queue.setSuspended(true);
    struct Case {
        const char* name;
        Priority priority;
    } cases[] = {{"normal1", Priority::Normal}, {"low", Priority::Low},        {"high1", Priority::High},
                 {"normal2", Priority::Normal}, {"veryHigh", Priority::VeryHigh}, {"high2", Priority::High},
                 {"veryLow", Priority::VeryLow}};
    for (const auto& c : cases) {
        auto op = rec.op(c.name);
        op->setQueuePriority(c.priority);
        queue.addOperation(op);
    }
    // All seven are still held, none started.
    EXPECT_EQ(queue.operationCount(), 7u);
    EXPECT_TRUE(rec.order.empty());  // suspended: nothing started

    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    // Within each priority, operations keep the order they were added in, for example high1 before
    // high2 and normal1 before normal2.
    EXPECT_EQ(rec.order,
              (std::vector<std::string>{"veryHigh", "high1", "high2", "normal1", "normal2", "low", "veryLow"}));
    EXPECT_EQ(rec.mostAtOnce, 1);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, DependenciesHoldAcrossQueues) {
    Recorder rec;
    // wide can run four at once, so only the dependencies force the order checked below.
    OperationQueue wide(4), other(1);
    auto last = rec.op("last");
    auto middle = rec.op("middle");
    auto first = rec.op("first");
    last->addDependency(middle);
    middle->addDependency(first);
    // An operation with an unfinished dependency is not ready even before it is added to any
    // queue.
    EXPECT_FALSE(last->isReady());

    wide.addOperation(last);
    wide.addOperation(middle);
    // first goes to a different queue. The waits on wide still hold until it finishes, because
    // last and middle depend on it.
    other.addOperation(first);
    wide.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(rec.order, (std::vector<std::string>{"first", "middle", "last"}));
    // dependencies() lists only direct dependencies: last holds middle, not first.
    EXPECT_EQ(last->dependencies(), (std::vector<std::shared_ptr<Operation>>{middle}));
}

// Cancellation before start makes every operation finish without running its block. This includes
// one whose dependency is never added to a queue, which would otherwise wait forever.
TEST(OperationQueue, CancelledOperationsFinishWithoutRunningMain) {
    Recorder rec;
    OperationQueue queue(2);
    queue.setSuspended(true);
    std::atomic<int> completions{0};
    auto blocked = rec.op("blocked");
    auto dependency = rec.op("never added");
    blocked->addDependency(dependency);  // cancelled operations need not wait for it
    std::vector<std::shared_ptr<Operation>> ops{rec.op("a"), rec.op("b"), blocked};
    for (auto& op : ops) {
        op->setCompletionBlock([&] { ++completions; });
        queue.addOperation(op);
    }
    // operations() returns the held operations in the order they were added.
    EXPECT_EQ(queue.operations(), ops);

    queue.cancelAllOperations();
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(rec.order.empty());
    // Each of the three completion blocks runs even though no block ran.
    EXPECT_EQ(completions, 3);
    for (auto& op : ops) {
        EXPECT_TRUE(op->isCancelled());
        EXPECT_TRUE(op->isFinished());
        EXPECT_FALSE(op->isExecuting());
    }
}

TEST(OperationQueue, OverriddenCancelIsCalledByCancelAll) {
    // The subclass overrides cancel() and then calls the base version, so it still ends up
    // cancelled and finished.
    struct Download : Operation {
        std::atomic<bool> told{false};
        void cancel() override {
            told = true;
            Operation::cancel();
        }
    };
    OperationQueue queue(1);
    queue.setSuspended(true);
    auto op = std::make_shared<Download>();
    queue.addOperation(op);
    queue.cancelAllOperations();
    queue.setSuspended(false);
    op->waitUntilFinished();
    // cancelAllOperations reaches the override through the virtual call, not just the base
    // cancellation state.
    EXPECT_TRUE(op->told);
}

// Starts, and finishes only when told: holds its slot in between.
struct ConcurrentOperation : Operation {
    std::promise<void> started;
    bool isConcurrent() const override { return true; }
    void start() override {
        setExecuting(true);
        started.set_value();
    }
    void done() { finish(); }
};

TEST(OperationQueue, ConcurrentOperationHoldsItsSlotUntilItFinishes) {
    OperationQueue queue(1);
    auto concurrent = std::make_shared<ConcurrentOperation>();
    auto startedFuture = concurrent->started.get_future();
    std::atomic<bool> nextRan{false};
    queue.addOperation(concurrent);
    // This overload wraps the closure in an operation. With width one, it must wait for the
    // concurrent operation's slot.
    queue.addOperation([&] { nextRan = true; });
    startedFuture.wait();
    EXPECT_TRUE(concurrent->isExecuting());
    EXPECT_FALSE(nextRan);
    // The count includes both the executing operation and the waiting one.
    EXPECT_EQ(queue.operationCount(), 2u);

    concurrent->done();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(nextRan);
    EXPECT_TRUE(concurrent->isFinished());
}

// Records the thread its start() ran on, and finishes there at once when told to.
struct HandOffOperation : Operation {
    explicit HandOffOperation(bool finishesAtOnce = false) : finishesAtOnce(finishesAtOnce) {}
    bool isConcurrent() const override { return true; }
    void start() override {
        startedOn = std::this_thread::get_id();
        setExecuting(true);
        if (finishesAtOnce) finish();
    }
    void done() { finish(); }
    bool finishesAtOnce;
    std::thread::id startedOn;
};

TEST(OperationQueue, ConcurrentOperationStartsOnTheThreadThatMakesItStartable) {
    OperationQueue queue(1);
    auto first = std::make_shared<HandOffOperation>();
    auto second = std::make_shared<HandOffOperation>();
    queue.addOperation(first);
    queue.addOperation(second);
    // The test thread is the one that makes second startable: when first finishes on the spawned
    // thread, freeing the only slot, the queue starts second on that finishing thread.
    EXPECT_EQ(first->startedOn, std::this_thread::get_id());  // already started: no worker woken
    EXPECT_FALSE(second->isExecuting());

    std::thread::id finisher;
    std::thread([&] {
        finisher = std::this_thread::get_id();
        first->done();
    }).join();
    // Having no worker thread involved makes the start thread the finisher's id.
    EXPECT_EQ(second->startedOn, finisher);
    second->done();
    queue.waitUntilAllOperationsAreFinished();
}

TEST(OperationQueue, ConcurrentOperationsThatFinishAsTheyStartKeepPriorityOrderWithoutNesting) {
    // A per-thread counter of how many start() calls are active at once on that thread.
    static thread_local int depth = 0;
    struct Nested : HandOffOperation {
        Nested(std::vector<int>& order, int id, int& deepest) : HandOffOperation(true), order(order), id(id), deepest(deepest) {}
        void start() override {
            // deepest records the greatest nesting seen. It would reach thousands if each finish()
            // started the next operation from inside the previous start().
            deepest = std::max(deepest, ++depth);
            order.push_back(id);
            HandOffOperation::start();
            --depth;
        }
        std::vector<int>& order;
        int id;
        int& deepest;
    };
    std::vector<int> order;
    int deepest = 0;
    OperationQueue queue(2);
    queue.setSuspended(true);
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i) {
        auto op = std::make_shared<Nested>(order, i, deepest);
        // Only the last one added gets the highest priority, so it must run first and the rest in
        // insertion order.
        if (i == kCount - 1) op->setQueuePriority(Priority::VeryHigh);
        queue.addOperation(op);
    }
    queue.setSuspended(false);  // all of them run here, from this call
    ASSERT_EQ(order.size(), std::size_t(kCount));
    EXPECT_EQ(order.front(), kCount - 1);
    EXPECT_TRUE(std::is_sorted(order.begin() + 1, order.end()));
    // A depth of 1 shows that operations finishing inside start() are started one after another in
    // a loop, not through nested calls.
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, OperationsRunOffTheMainThreadAndMayRunTheirOwnLoop) {
    OperationQueue queue;
    std::atomic<bool> onMain{true}, servedOwnLoop{false};
    queue.addOperation([&] {
        // Block operations run on a worker, not on the main thread.
        onMain = platform::RunLoop::isMainThread();
        bool replied = false;
        platform::RunLoop::current().post([&] { replied = true; });
        // The worker's current run loop accepts posted work and can be run until a predicate
        // holds; the second argument bounds how long runUntil may wait.
        servedOwnLoop = platform::RunLoop::current().runUntil([&] { return replied; }, 30);
    });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(onMain);
    EXPECT_TRUE(servedOwnLoop);
}

TEST(OperationQueue, WaitUntilFinishedReturnsAfterTheCompletionBlock) {
    OperationQueue queue;
    auto op = std::make_shared<BlockOperation>([] {});
    std::atomic<bool> completed{false};
    op->setCompletionBlock([&] { completed = true; });
    queue.addOperation(op);
    // waitUntilFinished returns only after the completion block has run, so completed is already
    // set.
    op->waitUntilFinished();
    EXPECT_TRUE(completed);
}

TEST(OperationQueue, AddingAnOperationTwiceIsAProgrammingError) {
    OperationQueue queue;
    auto op = std::make_shared<BlockOperation>([] {});
    queue.addOperation(op);
    // A second add to the same queue throws platform::Exception while the operation may still be
    // pending.
    EXPECT_THROW(queue.addOperation(op), platform::Exception);
    // After it has finished, adding it to another queue still throws, because an operation can be
    // added only once.
    op->waitUntilFinished();
    OperationQueue other;
    EXPECT_THROW(other.addOperation(op), platform::Exception);
}

TEST(OperationQueue, DefaultWidthRunsManyAtOnceAndDestructionWaits) {
    std::atomic<int> ran{0};
    {
        // Default width is kDefaultMaxConcurrentOperationCount.
        OperationQueue queue;
        EXPECT_EQ(queue.maxConcurrentOperationCount(), OperationQueue::kDefaultMaxConcurrentOperationCount);
        for (int i = 0; i < 50; ++i) queue.addOperation([&] { ++ran; });
    }
    EXPECT_EQ(ran, 50);
}

TEST(OperationQueue, DestroyingASuspendedQueueRunsWhatItHolds) {
    std::atomic<int> ran{0};
    {
        OperationQueue queue(1);
        queue.setSuspended(true);
        queue.addOperation([&] { ++ran; });
    }
    EXPECT_EQ(ran, 1);
}

}  // namespace
