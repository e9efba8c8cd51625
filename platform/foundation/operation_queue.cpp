#include "platform/foundation/operation_queue.h"

#include <algorithm>
#include <thread>

#include "platform/foundation/exception.h"
#include "platform/foundation/thread.h"

namespace platform {

// ---- Operation ----

Operation::~Operation() = default;

void Operation::start() {
    bool run;
    {
        std::lock_guard lock(mutex_);
        if (executing_ || finished_) return;
        run = !cancelled_;
        executing_ = run;
    }
    if (run) main();
    finish();
}

void Operation::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        cancelled_ = true;
    }
    // A cancelled operation is ready: its queue starts it so it can finish.
    notifyReadinessChanged();
}

bool Operation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool Operation::isExecuting() const {
    std::lock_guard lock(mutex_);
    return executing_;
}

bool Operation::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool Operation::isReady() const {
    std::vector<std::shared_ptr<Operation>> deps;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return true;
        deps = dependencies_;
    }
    // Checked outside our lock: two operations never hold each other's locks.
    return std::all_of(deps.begin(), deps.end(), [](const auto& d) { return d->isFinished(); });
}

void Operation::addDependency(const std::shared_ptr<Operation>& op) {
    if (!op || op.get() == this) return;
    {
        std::lock_guard lock(mutex_);
        if (std::find(dependencies_.begin(), dependencies_.end(), op) != dependencies_.end()) return;
        dependencies_.push_back(op);
    }
    op->addFinishObserver([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->notifyReadinessChanged();
    });
}

void Operation::removeDependency(const std::shared_ptr<Operation>& op) {
    {
        std::lock_guard lock(mutex_);
        dependencies_.erase(std::remove(dependencies_.begin(), dependencies_.end(), op), dependencies_.end());
    }
    notifyReadinessChanged();
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard lock(mutex_);
    return dependencies_;
}

Operation::QueuePriority Operation::queuePriority() const {
    std::lock_guard lock(mutex_);
    return priority_;
}

void Operation::setQueuePriority(QueuePriority p) {
    std::lock_guard lock(mutex_);
    priority_ = p;
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    completion_ = std::move(block);
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    finishedCondition_.wait(lock, [&] { return settled_; });
}

void Operation::setExecuting(bool executing) {
    std::lock_guard lock(mutex_);
    if (!finished_) executing_ = executing;
}

void Operation::finish() {
    auto keep = weak_from_this().lock();  // the queue may drop its reference below
    std::function<void()> completion;
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        executing_ = false;
        finished_ = true;
        completion = std::move(completion_);
        completion_ = nullptr;  // it often captures this operation
    }
    if (completion) completion();
    std::vector<std::function<void()>> observers;
    {
        std::lock_guard lock(mutex_);
        settled_ = true;
        observers.swap(finishObservers_);
        readinessChanged_ = nullptr;
    }
    finishedCondition_.notify_all();
    for (auto& observer : observers) observer();
}

void Operation::addFinishObserver(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        if (!settled_) {
            finishObservers_.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

void Operation::notifyReadinessChanged() {
    std::function<void()> notify;
    {
        std::lock_guard lock(mutex_);
        notify = readinessChanged_;
    }
    if (notify) notify();
}

// ---- OperationQueue ----

struct OperationQueue::Impl : std::enable_shared_from_this<Impl> {
    mutable std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable changed;  // an operation finished
    std::vector<std::shared_ptr<Operation>> operations;  // added and not finished, in order
    std::vector<const Operation*> started;                // handed to a worker, not finished
    int maxCount = kDefaultMaxConcurrentOperationCount;
    bool suspended = false;
    bool shuttingDown = false;
    int idleWorkers = 0;
    std::vector<std::shared_ptr<Thread>> workers;

    int effectiveMax() const {
        if (maxCount > 0) return maxCount;
        return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    }

    bool isStartedLocked(const Operation* op) const {
        return std::find(started.begin(), started.end(), op) != started.end();
    }

    // The next operation to start: highest priority among the ready ones, the earliest
    // added within a priority. Started operations hold their slot until they finish.
    std::shared_ptr<Operation> nextLocked() const {
        if (suspended || static_cast<int>(started.size()) >= effectiveMax()) return nullptr;
        std::shared_ptr<Operation> best;
        Operation::QueuePriority bestPriority{};
        for (const auto& op : operations) {
            if (isStartedLocked(op.get()) || !op->isReady()) continue;
            auto priority = op->queuePriority();
            if (!best || priority > bestPriority) {
                best = op;
                bestPriority = priority;
            }
        }
        return best;
    }

    int startableCountLocked() const {
        if (suspended) return 0;
        int slots = effectiveMax() - static_cast<int>(started.size());
        int ready = 0;
        for (const auto& op : operations) {
            if (ready >= slots) break;
            if (!isStartedLocked(op.get()) && op->isReady()) ++ready;
        }
        return ready;
    }

    // Starts the concurrent operations that may start now on the calling thread, then
    // wakes as many idle workers as there is other startable work for, and starts more
    // workers while there is work left and room. A concurrent operation's start() only
    // hands its work on (a request to the network thread), so waking a worker just to call
    // it cost a context switch per operation; waking every idle worker on each add and
    // finish cost each of them one for nothing.
    //
    // An operation's start() may finish it, or add or cancel others, at once: the schedules
    // that asks for on this thread are run by the outermost one, after the start returns,
    // so a long run of operations that finish as they start never nests.
    void schedule() {
        thread_local std::vector<std::shared_ptr<Impl>>* deferred = nullptr;
        if (deferred) {
            deferred->push_back(shared_from_this());
            return;
        }
        std::vector<std::shared_ptr<Impl>> pending{shared_from_this()};
        deferred = &pending;
        struct Reset {
            ~Reset() { deferred = nullptr; }
        } reset;
        while (!pending.empty()) {
            auto impl = std::move(pending.front());
            pending.erase(pending.begin());
            for (auto op = impl->claimConcurrent(); op; op = impl->claimConcurrent()) op->start();
            impl->wakeWorkers();
        }
    }

    // The next startable operation when it is concurrent, marked started; nothing when the
    // next one is a plain operation (a worker runs it, and what follows it in turn).
    std::shared_ptr<Operation> claimConcurrent() {
        std::lock_guard lock(mutex);
        if (shuttingDown) return nullptr;
        auto op = nextLocked();
        if (!op || !op->isConcurrent()) return nullptr;
        started.push_back(op.get());
        return op;
    }

    void wakeWorkers() {
        std::lock_guard lock(mutex);
        if (shuttingDown) return;
        const int startable = startableCountLocked();
        for (int i = std::min(startable, idleWorkers); i > 0; --i) workAvailable.notify_one();
        int wanted = startable - idleWorkers;
        while (wanted-- > 0 && static_cast<int>(workers.size()) < effectiveMax()) {
            workers.push_back(Thread::start("OperationQueue", [self = shared_from_this()] { self->work(); }));
        }
    }

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (auto op = nextLocked()) {
                started.push_back(op.get());
                lock.unlock();
                op->start();
                op.reset();
                lock.lock();
                continue;
            }
            if (shuttingDown) return;
            ++idleWorkers;
            workAvailable.wait(lock);
            --idleWorkers;
        }
    }

    void finished(const Operation* op) {
        std::shared_ptr<Operation> released;  // dropped outside the lock
        {
            std::lock_guard lock(mutex);
            auto it = std::find_if(operations.begin(), operations.end(), [&](const auto& o) { return o.get() == op; });
            if (it != operations.end()) {
                released = std::move(*it);
                operations.erase(it);
            }
            started.erase(std::remove(started.begin(), started.end(), op), started.end());
        }
        changed.notify_all();
        schedule();
    }
};

OperationQueue::OperationQueue(int maxConcurrentOperationCount) : impl_(std::make_shared<Impl>()) {
    impl_->maxCount = maxConcurrentOperationCount;
}

OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->suspended = false;
    }
    impl_->schedule();
    waitUntilAllOperationsAreFinished();
    std::vector<std::shared_ptr<Thread>> workers;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->shuttingDown = true;
        workers.swap(impl_->workers);
    }
    impl_->workAvailable.notify_all();
    for (auto& worker : workers) worker->join();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> op) {
    if (!op) return;
    {
        std::lock_guard lock(op->mutex_);
        if (op->enqueued_ || op->executing_ || op->finished_)
            throw Exception(kInvalidArgumentException, "operation is already in a queue, executing or finished");
        op->enqueued_ = true;
        op->readinessChanged_ = [weak = std::weak_ptr<Impl>(impl_)] {
            if (auto impl = weak.lock()) impl->schedule();
        };
    }
    op->willBeQueued();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->operations.push_back(op);
    }
    op->addFinishObserver([weak = std::weak_ptr<Impl>(impl_), raw = op.get()] {
        if (auto impl = weak.lock()) impl->finished(raw);
    });
    impl_->schedule();
}

void OperationQueue::addOperation(std::function<void()> block) {
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->maxCount;
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->maxCount = count;
    }
    impl_->schedule();
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->suspended = suspended;
    }
    impl_->schedule();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->suspended;
}

void OperationQueue::cancelAllOperations() {
    for (auto& op : operations()) op->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(impl_->mutex);
    impl_->changed.wait(lock, [&] { return impl_->operations.empty(); });
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->operations;
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->operations.size();
}

}  // namespace platform
