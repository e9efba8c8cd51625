// The bandwidth account every ASIHTTPRequest shares: the bytes read from responses and
// handed to the network from request bodies, counted per one-second window, a short
// history of recent windows with their average, the optional limit and the moment until
// which reading and sending pause. ASIHTTPRequest's bandwidth class operations
// (asi_bandwidth_throttling.cpp) are its interface; this header is for the client's own
// files.
//
// Throttling works by shortening reads and by taking response streams out of their run
// loop until the wake-up time, never by sleeping a thread. A limit of 0 means "not
// throttled", whatever the mobile-network rule says.
//
// One account per launch (a test relaunch starts a fresh one). Every field is guarded by
// `bandwidthThrottlingLock`, which is not recursive and is taken after `readLock` and
// before `connectionsLock`.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/date.h"

namespace platform {
class NetworkReachability;
}

namespace asi_detail {

struct BandwidthAccount {
    std::mutex bandwidthThrottlingLock;
    unsigned long maxBandwidthPerSecond = 0;
    unsigned long bandwidthUsedInLastSecond = 0;
    std::optional<platform::Date> bandwidthMeasurementDate;  // end of the current window
    std::deque<unsigned long> bandwidthUsageTracker;          // recent windows, oldest first
    unsigned long averageBandwidthUsedPerSecond = 0;
    std::optional<platform::Date> throttleWakeUpTime;
    bool isBandwidthThrottled = false;  // set by the mobile-network rule
    bool shouldThrottleBandwithForWWANOnly = false;
    // The monitor the mobile-network rule observes while it is on.
    std::shared_ptr<platform::NetworkReachability> wwanMonitor;

    // The rest runs with the lock held.
    bool throttlingInForce() const;
    // Closes the current window at `now` and opens the next.
    void recordBandwidthUsage(platform::Date now);
    // Closes the window when it has ended, and sets the wake-up time when it is over budget.
    void measureBandwidthUsage(platform::Date now);
};

// The account of this launch.
std::shared_ptr<BandwidthAccount> bandwidthAccount();

}  // namespace asi_detail
