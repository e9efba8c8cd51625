// MedialetsAdInfoReceiver: what the tracking side hands the tracking server's instructions
// for cached ads to. The ad side's cache database implements it and registers itself in
// platform::ClassRegistry under the class name "MMCachedAdDatabase"; the tracking side
// looks that name up when a reply carries instructions and skips them when nothing is
// registered (an application without the ad side).
//
//   platform::ClassRegistry::registerClass<MedialetsAdInfoReceiver>(
//       kMedialetsCachedAdDatabaseClassName, [] { return sharedCachedAdDatabase(); });
//
// Called on the main thread.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kMedialetsCachedAdDatabaseClassName = "MMCachedAdDatabase";

class MedialetsAdInfoReceiver {
public:
    virtual ~MedialetsAdInfoReceiver() = default;
    // Property-list texts, each describing one cached ad by its "adID".
    virtual void updateAdInfo(const std::vector<std::string>& adInstructions) = 0;
};
