// MedialetsAdServer: the Medialets ad side's server object. Its class operations name the
// folders of the ad and close-button caches and hold the tables by ad and slot type: the
// default view-controller class for an ad type or a main file, and the name and frame
// size of a slot type.
//
//   platform::Size banner = MedialetsAdServer::frameSizeForSlotType(3);        // 320 by 50
//   std::string folder = MedialetsAdServer::cachedAdsFolderPath();            // <Library>/Medialets/MMAdCache
//
// The class operations have no state and may be used from any thread.
#pragma once

#include <string>

#include "platform/ui/geometry.h"

class MedialetsAdServer {
public:
    static std::string versionString() { return "2.3"; }
    static int buildNumber() { return 2; }

    // <Library>/Medialets/MMAdCache: one folder per ad, named by its ID (and the cache database).
    static std::string cachedAdsFolderPath();
    // <Library>/Medialets/MMCloseButtonCache: one folder per close-button skin.
    static std::string cachedCloseButtonsFolderPath();

    static std::string defaultAvcClassNameForAdType(unsigned adType);
    // By the file's extension, compared exactly in lower case.
    static std::string defaultAvcClassNameForMainFile(const std::string& mainFile);
    // "Other" and a zero size for a type outside the table.
    static std::string nameForSlotType(int slotType);
    static platform::Size frameSizeForSlotType(int slotType);
};
