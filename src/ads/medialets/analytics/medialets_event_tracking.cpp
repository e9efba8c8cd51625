// The manager's event operations. Seam: events, their queue and the impression summary
// are built with the tracked-event queue; until then nothing is tracked.
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

void MedialetsAnalyticsManager::trackEvent(const std::string&) {}

void MedialetsAnalyticsManager::trackEventWithUserDict(const std::string&, const platform::Value&) {}

void MedialetsAnalyticsManager::updateEventsPendingLocation() {}

void MedialetsAnalyticsManager::shutDownImpressionDisplay() {}

void MedialetsAnalyticsManager::trackForecastEvent() {}
