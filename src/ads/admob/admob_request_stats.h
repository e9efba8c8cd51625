// The process's ad-request statistics: how many AdMob ad requests were built, and when the
// first one was. A relaunch starts them again.
//
// One per launch (a Singletons member); thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/date.h"

class AdMobRequestStats {
public:
    struct Count {
        int requests;             // this one included
        double secondsSinceFirst; // 0 for the first
    };
    static std::shared_ptr<AdMobRequestStats> shared();
    // Counts one more request; the first records the date.
    Count countRequest();

private:
    std::mutex mutex_;
    int requests_ = 0;
    std::optional<platform::Date> firstRequest_;
};
