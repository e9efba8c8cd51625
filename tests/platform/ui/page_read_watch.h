// Watches the page reads that run on the pool (html_page_reading.h) while it lives: how many
// began, the nice value their threads run at, and the processor time the pool's threads
// spent since each first began a read (what the reads cost, however they end); held, it
// keeps each read from beginning until open() or its end, so that a test finds reads under
// way however fast the machine. Header-only; made and read on the main thread.
//
//   PageReadWatch watch(PageReadWatch::Held);
//   ... start loads ...
//   ASSERT_TRUE(RunLoop::main().runUntil([&] { return watch.begun() == 2; }, 60));
//   watch.open();
//   EXPECT_LT(watch.poolSeconds(), 1.0);
#pragma once

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/html_page_reading.h"

namespace testsupport {

class PageReadWatch {
public:
    enum Mode { Free, Held };

    explicit PageReadWatch(Mode mode = Free) : state_(std::make_shared<State>()) {
        state_->open = mode == Free;
        platform::HTMLPageReading::setBeforeReadForTesting([state = state_] {
            clockid_t clock{};
            pthread_getcpuclockid(pthread_self(), &clock);
            int nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->begun;
            state->nice = nice;
            state->firstSeconds.emplace(clock, secondsOf(clock));
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->open; });
        });
    }
    ~PageReadWatch() {
        platform::HTMLPageReading::setBeforeReadForTesting(nullptr);
        open();
    }
    PageReadWatch(const PageReadWatch&) = delete;
    PageReadWatch& operator=(const PageReadWatch&) = delete;

    // Lets the reads held, and those to come, begin.
    void open() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }
    int begun() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->begun;
    }
    int niceOfLastRead() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->nice;
    }
    // The processor time of the pool's threads since each began its first read here.
    double poolSeconds() const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        double total = 0;
        for (const auto& [clock, first] : state_->firstSeconds) total += secondsOf(clock) - first;
        return total;
    }

private:
    static double secondsOf(clockid_t clock) {
        timespec ts{};
        clock_gettime(clock, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    }

    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int begun = 0;
        int nice = 0;
        std::map<clockid_t, double> firstSeconds;  // by the thread's clock
    };
    std::shared_ptr<State> state_;
};

}  // namespace testsupport
