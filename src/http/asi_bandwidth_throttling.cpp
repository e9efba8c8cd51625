// ASIHTTPRequest's bandwidth class operations and the throttling of one request's
// response stream.
#include "src/http/asi_bandwidth_throttling.h"

#include <algorithm>
#include <numeric>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/net/http_read_stream.h"
#include "src/http/asi_http_request.h"
#include "src/http/asi_input_stream.h"

using platform::Date;

namespace {

// Windows kept beside the current one for the average.
constexpr std::size_t kMaximumTrackedWindows = 5;
constexpr const char* kThrottleWakeUp = "performThrottling";

}  // namespace

namespace asi_detail {

std::shared_ptr<BandwidthAccount> bandwidthAccount() {
    return platform::Singletons::instance<BandwidthAccount>([] { return std::make_shared<BandwidthAccount>(); });
}

bool BandwidthAccount::throttlingInForce() const {
    // Without a limit there is nothing to divide by and nothing to hold back.
    if (maxBandwidthPerSecond == 0) return false;
    return isBandwidthThrottled || !shouldThrottleBandwithForWWANOnly;
}

void BandwidthAccount::recordBandwidthUsage(Date now) {
    if (bandwidthUsedInLastSecond > 0) {
        // Windows that ended long ago, and any beyond the history's length, drop out.
        double secondsToEnd = bandwidthMeasurementDate ? bandwidthMeasurementDate->timeIntervalSince(now) : 0;
        while (!bandwidthUsageTracker.empty() &&
               (secondsToEnd < 0 || bandwidthUsageTracker.size() > kMaximumTrackedWindows)) {
            bandwidthUsageTracker.pop_front();
            secondsToEnd += 1;
        }
    } else {
        bandwidthUsageTracker.clear();
    }
    bandwidthUsageTracker.push_back(bandwidthUsedInLastSecond);
    bandwidthMeasurementDate = now.addingTimeInterval(1);
    bandwidthUsedInLastSecond = 0;
    unsigned long long sum = std::accumulate(bandwidthUsageTracker.begin(), bandwidthUsageTracker.end(), 0ull);
    averageBandwidthUsedPerSecond = static_cast<unsigned long>(sum / bandwidthUsageTracker.size());
}

void BandwidthAccount::measureBandwidthUsage(Date now) {
    if (!bandwidthMeasurementDate || *bandwidthMeasurementDate < now) recordBandwidthUsage(now);
    if (throttlingInForce() && bandwidthUsedInLastSecond > maxBandwidthPerSecond) {
        // Pause for as long as the excess takes at the limit, counted from the window's end.
        double excess = double(bandwidthUsedInLastSecond - maxBandwidthPerSecond) / double(maxBandwidthPerSecond);
        throttleWakeUpTime = bandwidthMeasurementDate->addingTimeInterval(excess);
    }
}

}  // namespace asi_detail

using asi_detail::bandwidthAccount;

// --- class operations --------------------------------------------------------------------------

void ASIHTTPRequest::setMaxBandwidthPerSecond(unsigned long bytes) {
    auto account = bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    account->maxBandwidthPerSecond = bytes;
}

unsigned long ASIHTTPRequest::maxBandwidthPerSecond() {
    auto account = bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    return account->maxBandwidthPerSecond;
}

unsigned long ASIHTTPRequest::averageBandwidthUsedPerSecond() {
    auto account = bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    return account->averageBandwidthUsedPerSecond;
}

void ASIHTTPRequest::incrementBandwidthUsedInLastSecond(std::uint64_t bytes) {
    auto account = bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    account->bandwidthUsedInLastSecond += static_cast<unsigned long>(bytes);
}

bool ASIHTTPRequest::isBandwidthThrottled() {
    auto account = bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    return account->throttlingInForce();
}

void ASIHTTPRequest::measureBandwidthUsage() {
    auto account = bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    account->measureBandwidthUsage(Date::now());
}

void ASIHTTPRequest::recordBandwidthUsage() {
    auto account = bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    account->recordBandwidthUsage(Date::now());
}

unsigned long ASIHTTPRequest::maxUploadReadLength() {
    auto account = bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    auto& a = *account;
    unsigned long toRead = a.maxBandwidthPerSecond / 4;
    if (a.bandwidthUsedInLastSecond + toRead > a.maxBandwidthPerSecond)
        toRead = a.bandwidthUsedInLastSecond >= a.maxBandwidthPerSecond ? 0
                                                                        : a.maxBandwidthPerSecond - a.bandwidthUsedInLastSecond;
    Date now = Date::now();
    if (toRead == 0 || !a.bandwidthMeasurementDate || *a.bandwidthMeasurementDate < now)
        a.throttleWakeUpTime = a.bandwidthMeasurementDate;
    return toRead;
}

std::size_t ASIHTTPRequest::throttledReadBufferSize(std::size_t bufferSize) {
    auto account = bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    const auto& a = *account;
    if (a.maxBandwidthPerSecond == 0) return bufferSize;
    if (a.bandwidthUsedInLastSecond > a.maxBandwidthPerSecond) return 1;
    // A quarter of what is left, so a window's allowance is spread over several reads.
    std::size_t quarter = (a.maxBandwidthPerSecond - a.bandwidthUsedInLastSecond) / 4;
    return std::max<std::size_t>(1, std::min(bufferSize, quarter));
}

bool ASIHTTPRequest::isReadingPausedByThrottle() {
    auto account = bandwidthAccount();
    std::lock_guard lock(account->bandwidthThrottlingLock);
    return account->throttlingInForce() && account->throttleWakeUpTime && *account->throttleWakeUpTime > Date::now();
}

// --- one request's stream ----------------------------------------------------------------------

void ASIHTTPRequest::performThrottling() {
    std::lock_guard lock(cancelledLock_);
    if (!readStream_) return;
    measureBandwidthUsage();
    // A response that has been read to its end has nothing left to take in or hold back.
    if (downloadComplete_) return;
    std::optional<Date> pauseUntil;
    {
        auto account = bandwidthAccount();
        std::lock_guard bandwidth(account->bandwidthThrottlingLock);
        if (account->throttlingInForce() && account->throttleWakeUpTime && *account->throttleWakeUpTime > Date::now())
            pauseUntil = account->throttleWakeUpTime;
    }
    if (pauseUntil) {
        unscheduleReadStream();
        scheduleThrottleWakeUp(*pauseUntil);
        return;
    }
    if (!readStreamIsScheduled_) scheduleReadStream();
    // A body that answered "no bytes yet" goes on now that the window allows more.
    if (auto body = std::dynamic_pointer_cast<ASIInputStream>(postBodyReadStream_)) body->resumeAfterThrottling();
}

void ASIHTTPRequest::scheduleThrottleWakeUp(Date when) {
    // The status timer would put the stream back too, but only on its quarter-second
    // beat: waking at the moment itself keeps the achieved rate at the limit.
    if (!runLoop_ || !runLoop_->isCurrent()) return;
    runLoop_->cancelPerforms(this, kThrottleWakeUp);
    std::weak_ptr<ASIHTTPRequest> weak = self();
    runLoop_->performAfterDelay(
        this, kThrottleWakeUp, std::max(0.0, when.timeIntervalSince(Date::now())),
        [weak] {
            auto request = weak.lock();
            if (!request) return;
            std::lock_guard lock(request->cancelledLock_);
            if (!request->complete_ && !request->isCancelled()) request->performThrottling();
        },
        {runLoopMode_});
}
