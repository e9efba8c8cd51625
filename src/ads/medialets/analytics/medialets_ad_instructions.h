// MedialetsAdInstructionsReceiver: where the tracking server's ad instructions go. A reply
// may carry property-list texts that change cached ads; the uploader looks the ad cache up
// by its class name in the platform's class registry and hands it the texts, so the
// tracking library works with or without the ad library linked in.
//
//   if (auto cache = platform::ClassRegistry::objectOf<MedialetsAdInstructionsReceiver>(kMedialetsAdCacheClassName))
//       cache->updateAdInfo(reply.adInstructions);
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kMedialetsAdCacheClassName = "MMCachedAdDatabase";

class MedialetsAdInstructionsReceiver {
public:
    virtual ~MedialetsAdInstructionsReceiver() = default;
    // Each text is a property list describing a cached ad by its "adID".
    virtual void updateAdInfo(const std::vector<std::string>& adInstructions) = 0;
};
