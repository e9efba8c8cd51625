// FlurryHeartBeater: a repeating timer on the main run loop that posts
// "FlurryHeartBeatNotification" (no object) on the default notification centre; the ad
// banners time their refreshes by it. The analytics start makes the one instance with a
// one-second beat; it beats for the rest of the run.
//
//   FlurryHeartBeater::createAndStartInstance(1.0);
//
// One per launch (a platform::Singletons member; dropping it stops the timer). Created on
// the main thread, whose run loop carries the timer.
#pragma once

#include <memory>

#include "platform/foundation/timer.h"

inline constexpr const char* kFlurryHeartBeatNotification = "FlurryHeartBeatNotification";

class FlurryHeartBeater : public std::enable_shared_from_this<FlurryHeartBeater> {
public:
    // The instance; made and started with the interval when there is none yet.
    static std::shared_ptr<FlurryHeartBeater> createAndStartInstance(double seconds);
    // The instance, or null.
    static std::shared_ptr<FlurryHeartBeater> instance();

    // Schedules the repeating timer on the current run loop.
    void start(double seconds);
    void heartBeat();

    FlurryHeartBeater() = default;
    ~FlurryHeartBeater();

private:
    std::shared_ptr<platform::Timer> timer_;
};
