// The class operation of the video landing page that the ad request needs before that page
// exists.
//
// Thread-safe.
#pragma once

class AdMobVideoViewController {
public:
    // The current audio route as the ad request reports it: 1 headphones or headset, 0 the
    // speaker or nothing known, 2 an unnamed route, 4 any other. The device gives no route
    // here, so it is 0.
    static int audioRoute();
};
