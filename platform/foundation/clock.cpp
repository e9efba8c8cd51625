#include "platform/foundation/clock.h"

#include <atomic>
#include <chrono>

namespace platform {

namespace {
std::atomic<bool> manual{false};
std::atomic<double> manualNow{0};
}  // namespace

double Clock::now() {
    if (manual) return manualNow;
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

bool Clock::isManual() { return manual; }

namespace testing {

ManualClock::ManualClock(double start) {
    manualNow = start;
    manual = true;
}
ManualClock::~ManualClock() { manual = false; }
double ManualClock::now() const { return manualNow; }
void ManualClock::advance(double seconds) { manualNow = manualNow + seconds; }

}  // namespace testing
}  // namespace platform
