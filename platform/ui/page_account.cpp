#include "platform/ui/page_account.h"

#include <time.h>

#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"

namespace platform {

PageAccount::PageAccount(const ScriptLimits& limits)
    : capacity_(limits.accountSeconds),
      perSecond_(limits.accountSecondsPerSecond),
      balance_(limits.accountSeconds),
      toppedUpAt_(Clock::now()) {}

double PageAccount::balance() {
    if (spent_) return 0;
    double now = Clock::now();
    balance_ = std::min(capacity_, balance_ + std::max(0.0, now - toppedUpAt_) * perSecond_);
    toppedUpAt_ = now;
    return balance_;
}

void PageAccount::charge(double seconds) {
    if (spent_) return;
    balance();
    balance_ -= seconds;
    if (balance_ > 0) return;
    spent_ = true;
    if (auto whenSpent = std::move(whenSpent_)) whenSpent();
}

double PageAccount::threadCPUSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void logPageStopped(std::string_view address) {
    log("JavaScript stopped in %@: the page took more than its share of the main thread", logExcerpt(address));
}

}  // namespace platform
