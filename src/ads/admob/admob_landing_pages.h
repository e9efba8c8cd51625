// The few class operations of the landing pages (the browser page and the video page) that
// the ad request needs before those pages exist on screen.
//
// Thread-safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

class AdMobBrowserController {
public:
    // The image-cache names of the browser page's icons, fetched before the first ad request.
    static const std::vector<std::string>& browserIcons();
};

class AdMobVideoViewController {
public:
    // The current audio route as the ad request reports it: 1 headphones or headset, 0 the
    // speaker or nothing known, 2 an unnamed route, 4 any other. The device gives no route
    // here, so it is 0.
    static int audioRoute();
};
