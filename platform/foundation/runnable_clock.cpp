#include "platform/foundation/runnable_clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/work_account.h"

namespace platform {

namespace {

void noteWaitUncounted() {
    static std::once_flag said;
    std::call_once(said, [] {
        WorkAccount::Scope none(nullptr);  // the process's line, not a page's
        log("The kernel does not count the time threads wait for a core: pages' accounts refill by the wall clock");
    });
}

// The thread's schedstat: its CPU time, its wait on a run queue and its count of runs, in
// that order (nanoseconds). Opened once per thread: /proc/thread-self names the thread that
// opens it, and a read at offset 0 gives the figures of now.
class WaitFile {
public:
    WaitFile() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) noteWaitUncounted();
    }
    ~WaitFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    WaitFile(const WaitFile&) = delete;
    WaitFile& operator=(const WaitFile&) = delete;

    double seconds() {
        if (fd_ < 0) return 0;
        char text[128];
        ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
        if (n > 0) {
            text[n] = '\0';
            char* end = nullptr;
            std::strtoull(text, &end, 10);  // the CPU time
            char* waitEnd = nullptr;
            unsigned long long waited = std::strtoull(end, &waitEnd, 10);
            if (waitEnd != end) return double(waited) / 1e9;
        }
        ::close(fd_);
        fd_ = -1;
        noteWaitUncounted();
        return 0;
    }

private:
    int fd_;
};

}  // namespace

double RunnableClock::threadWaitSeconds() {
    thread_local WaitFile file;
    return file.seconds();
}

double RunnableClock::now() {
    if (Clock::isManual()) return Clock::now();
    return Clock::now() - threadWaitSeconds();
}

}  // namespace platform
