// The class operations of the video landing page that the ad request needs before that page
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
    // Whether the platform's movie player is the newer one that plays inside a view (with a
    // control style and a background view). Asked once per launch: true unless the
    // application's Info.plist "DTSDKName" names a system before 3.2.
    static bool hasNewMovieAPI();
};
