// LaunchServices: the services the launch starts that live in other parts of the
// application, each reached through one named hook. A hook that is empty stands for a
// service that is not built yet: the launch skips it (and says so in the log where the
// user would notice). The issue that builds a service sets its hook in
// LaunchServices::standard(); tests replace hooks to watch the launch.
//
//   sendInstallPing            CorvaloAnalytics logApplicationDownload (install ping)
//   startAnalyticsSession      FlurryAPI startSession: with the application key
//   registerDeviceToken        push registration of the device token
//   startLocationService       Location sharedInstance start
//   makeSplashViewController   SplashViewController: plays the intro video, then calls
//                              the given function (the delegate's continueLaunching)
//   registerAdNetworks         registers the ad strip's network adapters (before the
//                              first screen asks for a strip)
//   installShareScreens        the share screen, installed in ShareScreens before launching
//
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/settings.h"
#include "platform/ui/view_controller.h"

// The analytics application key the application ships with (20 upper-case letters and
// digits); the host, the bundle or the environment may replace it.
inline constexpr platform::Setting kAnalyticsApplicationKeySetting{"analytics_application_key", "Q8ZT3MRKX2PLN5VWYD4C"};

struct LaunchServices {
    std::function<void()> sendInstallPing;
    std::function<void(const std::string& applicationKey)> startAnalyticsSession;
    std::function<void(const platform::Data& deviceToken)> registerDeviceToken;
    std::function<void()> startLocationService;
    std::function<std::shared_ptr<platform::ViewController>(std::function<void()> videoEnded)> makeSplashViewController;
    std::function<void()> registerAdNetworks;
    std::function<void()> installShareScreens;

    // The services as the application is built today.
    static LaunchServices standard();
};
