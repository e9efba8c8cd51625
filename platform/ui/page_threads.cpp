#include "platform/ui/page_threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/thread.h"

namespace platform {

namespace {

// Made at the first work, so ended before what the work uses that was made earlier.
class PageThreads {
public:
    static PageThreads& instance() {
        static PageThreads threads;
        return threads;
    }
    ~PageThreads() {
        // The workers are taken out under the lock and joined outside it: work they finish
        // while the program ends may start more (a tree's teardown), which must not meet a
        // list being cleared.
        std::vector<std::shared_ptr<Thread>> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
            workers.swap(workers_);
        }
        changed_.notify_all();
        workers.clear();  // each joins once the queue is empty
    }
    void start(std::string name, std::function<void()> body, const void* key) {
        bool queued = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!ending_) {
                queued = true;
                queue_.push_back({std::move(name), std::move(body), key});
                if (workers_.size() < std::size_t(kPageThreads))
                    workers_.push_back(Thread::start("page work", [this] { work(); }));
            }
        }
        // Once the program ends no worker is left to take it: work started then runs here, and
        // a read sees the end at its first look.
        if (!queued) body();
        changed_.notify_all();
    }
    bool ending() const { return ending_; }

private:
    struct Work {
        std::string name;
        std::function<void()> body;
        const void* key;
    };

    void work() {
        // Below the main thread: a page's read gives way to what the reader sees now. A
        // thread may lower its own priority; that it cannot is no reason to read nothing.
        auto tid = id_t(::syscall(SYS_gettid));
        errno = 0;
        int nice = ::getpriority(PRIO_PROCESS, tid);
        if (errno == 0) ::setpriority(PRIO_PROCESS, tid, std::min(nice + kPageThreadsNiceness, 19));
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            auto next = queue_.end();
            changed_.wait(lock, [&] {
                next = std::find_if(queue_.begin(), queue_.end(), [&](const Work& w) {
                    return !w.key || std::find(running_.begin(), running_.end(), w.key) == running_.end();
                });
                return next != queue_.end() || (ending_ && queue_.empty());
            });
            if (next == queue_.end()) return;
            Work work = std::move(*next);
            queue_.erase(next);
            if (work.key) running_.push_back(work.key);
            lock.unlock();
            ::pthread_setname_np(::pthread_self(), work.name.substr(0, 15).c_str());
            work.body();
            work.body = nullptr;  // what it holds goes before the program may end
            lock.lock();
            if (work.key) running_.erase(std::find(running_.begin(), running_.end(), work.key));
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Work> queue_;
    std::vector<const void*> running_;  // the keys of the work under way
    std::vector<std::shared_ptr<Thread>> workers_;
    std::atomic<bool> ending_{false};
};

}  // namespace

void startPageThread(std::string name, std::function<void()> body, const void* oneAtATime) {
    PageThreads::instance().start(std::move(name), std::move(body), oneAtATime);
}

bool pageThreadsEnding() { return PageThreads::instance().ending(); }

}  // namespace platform
