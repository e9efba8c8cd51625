// Operations and operation queues: units of background work run on worker threads,
// at most maxConcurrentOperationCount at a time, highest priority first among those
// that are ready (all dependencies finished), in insertion order within a priority.
//
// A plain operation overrides main(); it is finished when main() returns, and it runs on
// a worker thread, which has its own run loop (an operation may run RunLoop::current()
// while it waits for its network). A concurrent operation overrides isConcurrent() to
// return true and start(); it stays executing (and holds its slot in the queue) until it
// calls finish(). The queue calls a concurrent operation's start() on the thread that
// makes it startable (the one adding it, resuming the queue, or finishing the operation
// before it), so start() must only hand its work on, never block; it may finish at once.
//
//   class Download : public platform::Operation {
//       void main() override { ... if (isCancelled()) return; ... }
//   };
//   queue.addOperation(std::make_shared<Download>());
//
// Thread-safe: every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class OperationQueue;

class Operation : public std::enable_shared_from_this<Operation> {
public:
    enum class QueuePriority { VeryLow = -8, Low = -4, Normal = 0, High = 4, VeryHigh = 8 };

    virtual ~Operation();

    // Runs the operation on the calling thread: main() unless cancelled, then finished
    // (for a plain operation). Concurrent operations override it and call finish() later.
    virtual void start();
    virtual void main() {}
    virtual bool isConcurrent() const { return false; }
    // Marks the operation cancelled; the work checks isCancelled(). Overridable (call the base).
    virtual void cancel();

    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;
    bool isReady() const;  // every dependency finished, or cancelled (it then finishes at once)

    void addDependency(const std::shared_ptr<Operation>& op);
    void removeDependency(const std::shared_ptr<Operation>& op);
    std::vector<std::shared_ptr<Operation>> dependencies() const;

    QueuePriority queuePriority() const;
    void setQueuePriority(QueuePriority p);

    // Runs on the thread that finishes the operation, after it is marked finished and
    // before waitUntilFinished() and the queue's wait return.
    void setCompletionBlock(std::function<void()> block);
    void waitUntilFinished();

protected:
    // Called by the queue it is added to, on the adding thread, once it is accepted and
    // before it can start: what the operation takes from the work that queues it (its
    // account, say: work_account.h).
    virtual void willBeQueued() {}
    void setExecuting(bool executing);
    // Marks the operation finished (not executing), wakes waiters and its queue.
    void finish();

private:
    friend class OperationQueue;
    mutable std::mutex mutex_;
    std::condition_variable finishedCondition_;
    bool cancelled_ = false;
    bool executing_ = false;
    bool finished_ = false;
    bool settled_ = false;  // finished and its completion block has run: waiters may go
    bool enqueued_ = false;
    QueuePriority priority_ = QueuePriority::Normal;
    std::vector<std::shared_ptr<Operation>> dependencies_;
    std::function<void()> completion_;
    std::vector<std::function<void()>> finishObservers_;  // queues and dependants waiting on this one
    std::function<void()> readinessChanged_;              // tells the queue holding it to look again
    void addFinishObserver(std::function<void()> fn);
    void notifyReadinessChanged();
};

// An operation that runs one function.
class BlockOperation : public Operation {
public:
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
    void main() override { if (block_) block_(); }

private:
    std::function<void()> block_;
};

class OperationQueue {
public:
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;  // as many as the machine has cores

    explicit OperationQueue(int maxConcurrentOperationCount = kDefaultMaxConcurrentOperationCount);
    // Cancels nothing; waits for every operation to finish (a suspended queue is resumed
    // first, or the wait could never end).
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    // Throws Exception(kInvalidArgumentException) for an operation that is already in a
    // queue, executing or finished.
    void addOperation(std::shared_ptr<Operation> op);
    void addOperation(std::function<void()> block);

    int maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(int count);
    void setSuspended(bool suspended);
    bool isSuspended() const;

    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    // Operations not yet finished, in the order they were added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    std::size_t operationCount() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
