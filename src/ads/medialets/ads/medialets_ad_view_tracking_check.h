// The ad view's check before it prepares or shows an ad: it works only while the tracking
// library runs. When the library is shut down or not started, the refusal is logged with
// the view's reason, and the view does nothing.
#pragma once

#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

namespace medialets {

inline constexpr const char* kCannotPrepareAd = "Cannot prepare the ad";

// Whether the tracking library refuses the ad view's work now; logs `reason` when it does.
inline bool trackingUnavailable(const char* reason) {
    return MedialetsAnalyticsManager::sharedInstance()->isUnavailableWithErrorMessage(reason);
}

}  // namespace medialets
