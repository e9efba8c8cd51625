#include "platform/ui/page_threads.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/foundation/thread.h"

namespace platform {

namespace {

// Made at the first thread, so ended before what the threads use that was made earlier.
class PageThreads {
public:
    static PageThreads& instance() {
        static PageThreads threads;
        return threads;
    }
    ~PageThreads() {
        ending_ = true;
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait(lock, [&] { return running_ == 0; });
    }
    void start(std::string name, std::function<void()> body) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++running_;
        }
        Thread::detach(std::move(name), [this, body = std::move(body)]() mutable {
            body();
            body = nullptr;  // what it holds goes before the program may end
            std::lock_guard<std::mutex> lock(mutex_);
            if (--running_ == 0) ended_.notify_all();
        });
    }
    bool ending() const { return ending_; }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
    std::atomic<bool> ending_{false};
};

}  // namespace

void startPageThread(std::string name, std::function<void()> body) {
    PageThreads::instance().start(std::move(name), std::move(body));
}

bool pageThreadsEnding() { return PageThreads::instance().ending(); }

}  // namespace platform
