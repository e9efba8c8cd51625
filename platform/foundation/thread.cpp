/*
 * Starts named threads and hands each one's run loop back to its starter. The new thread names
 * itself, publishes its RunLoop into the Impl under the mutex and signals; launch blocks until
 * that loop pointer is set, so runLoop() is usable as soon as start() returns. A run-loop thread
 * then keeps re-entering its loop until stop() has set stopRequested, while a plain thread runs
 * its body once. The destructor stops the loop and then joins, or detaches when the last reference
 * is dropped on the thread itself.
 */
#include "platform/foundation/thread.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/run_loop_internal.h"

namespace platform {

namespace {

// Empty on threads not started here, so currentName() falls back to "main" or to an empty name.
thread_local std::string currentThreadName;

// Names the calling thread for us and for the OS (debuggers, top; 15 bytes there).
void nameCurrentThread(const std::string& name) {
    currentThreadName = name;
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace

struct Thread::Impl {
    std::thread thread;
    std::thread::id id;
    bool isRunLoopThread = false;
    std::atomic<bool> stopRequested{false};

    std::mutex mutex;
    std::condition_variable started;
    std::shared_ptr<RunLoop> loop;  // kept after the thread ends, so runLoop() stays valid
};

namespace {

std::shared_ptr<Thread> launch(std::string name, std::function<void()> body, bool runLoopThread,
                               std::shared_ptr<Thread> thread, Thread::Impl* impl) {
    impl->isRunLoopThread = runLoopThread;
    impl->thread = std::thread([impl, name, body = std::move(body)] {
        nameCurrentThread(name);
        {
            std::lock_guard lock(impl->mutex);
            // Set under the mutex so that the wait in launch sees it; the lock is released before
            // the notify.
            impl->loop = detail::RunLoopInternals::currentShared();
        }
        impl->started.notify_all();
        // run() returns each time the loop is stopped; the flag, which stop() sets before stopping
        // the loop, decides whether to enter it again.
        if (impl->isRunLoopThread) {
            while (!impl->stopRequested) RunLoop::current().run();
        } else if (body) {
            body();
        }
    });
    impl->id = impl->thread.get_id();
    std::unique_lock lock(impl->mutex);
    // The predicate covers a notify that comes before this wait starts, and spurious wakeups.
    impl->started.wait(lock, [&] { return impl->loop != nullptr; });
    return thread;
}

}  // namespace

std::shared_ptr<Thread> Thread::start(std::string name, std::function<void()> body) {
    std::shared_ptr<Thread> thread(new Thread);
    thread->name_ = name;
    thread->impl_ = std::make_unique<Impl>();
    return launch(std::move(name), std::move(body), false, thread, thread->impl_.get());
}

std::shared_ptr<Thread> Thread::startRunLoop(std::string name) {
    std::shared_ptr<Thread> thread(new Thread);
    thread->name_ = name;
    thread->impl_ = std::make_unique<Impl>();
    return launch(std::move(name), nullptr, true, thread, thread->impl_.get());
}

void Thread::detach(std::string name, std::function<void()> body) {
    std::thread([name = std::move(name), body = std::move(body)] {
        nameCurrentThread(name);
        if (body) body();
    }).detach();
}

Thread::~Thread() {
    if (!impl_) return;
    stop();
    if (impl_->thread.joinable()) {
        // The last reference may be dropped on the thread itself; it cannot join itself.
        if (isCurrent())
            impl_->thread.detach();
        else
            impl_->thread.join();
    }
}

RunLoop& Thread::runLoop() { return *impl_->loop; }

void Thread::stop() {
    // A plain thread has no loop to stop; its body has to return on its own, and the destructor
    // waits for that.
    if (!impl_->isRunLoopThread) return;
    impl_->stopRequested = true;
    impl_->loop->stop();
}

void Thread::join() {
    if (impl_->thread.joinable() && !isCurrent()) impl_->thread.join();
}

bool Thread::isCurrent() const { return std::this_thread::get_id() == impl_->id; }

std::string Thread::currentName() {
    if (!currentThreadName.empty()) return currentThreadName;
    if (RunLoop::isMainThread()) return "main";
    return {};
}

}  // namespace platform
