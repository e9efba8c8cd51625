// FlurryAdProperties: the ad side's run-wide values that the ad block's property chunk
// sets: the seconds between banner refreshes (20 until set) and the server's image-cache
// time stamp (0 until set). A relaunch starts them afresh.
//
// Class operations only; any thread.
#pragma once

#include <cstdint>

class FlurryAdProperties {
public:
    static std::int32_t getBannerRefreshInSeconds();
    static void setBannerRefreshInSeconds(std::int32_t seconds);
    static std::int64_t getCacheUpdateTimestamp();
    static void setCacheUpdateTimestamp(std::int64_t timestamp);
};
