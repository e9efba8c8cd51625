// MedialetsRunState: the tracking library's process-wide state for one launch: the run
// ID, the run count, the first-run and location switches, the first-launch and last
// termination dates and the connection status. The analytics manager fills it at
// start-up; the logger, events and uploads read it.
//
// One per launch (a platform::Singletons member), so testing::relaunch() starts the next
// run afresh over the same home. Main thread only, except runID(), which the logger may
// read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/date.h"
#include "src/ads/medialets/analytics/medialets_tracked_event.h"

// Connection status codes (MMReachability's network status).
enum MedialetsConnectionStatus : int {
    MedialetsNotConnected = 0,
    MedialetsCDNConnected = 1,
    MedialetsWiFiConnected = 2,
};

struct MedialetsRunState {
    static std::shared_ptr<MedialetsRunState> current();

    // Whole seconds since 2001-01-01 at start-up; 0 means "not started".
    std::atomic<std::uint32_t> runID{0};
    int currentRunCount = 0;
    bool isFirstRun = true;
    bool useLocationTracking = false;
    std::optional<platform::Date> firstLaunchDate;
    std::optional<platform::Date> lastTermDate;
    int internetConnectionStatus = MedialetsNotConnected;
    // The last event identifier handed out in this run (the queue raises it as it stores events).
    std::uint64_t previousEventID = 0;
    // Events waiting for a location fix (queued at termination whatever comes).
    std::vector<MedialetsTrackedEvent> eventsPendingLocation;
    std::vector<std::string> activeImpressions;
    bool impressionNameDisplayed = false;
};
