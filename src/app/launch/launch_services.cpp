/*
 * Fills every LaunchServices hook with a lambda that calls the service it names, so the launch
 * code depends only on the hooks.
 */
#include "src/app/launch/launch_services.h"

#include "src/analytics/flurry_api.h"
#include "src/app/ads/admob_ad_adapter.h"
#include "src/app/ads/google_ad_adapter.h"
#include "src/app/ads/medialets_ad_adapter.h"
#include "src/app/ads/millennial_ad_adapter.h"
#include "src/app/screens/share/share_screen_factory.h"
#include "src/app/screens/splash_view_controller.h"
#include "src/app/services/corvalo_analytics.h"
#include "src/app/services/location.h"
#include "src/app/services/push_registration.h"

LaunchServices LaunchServices::standard() {
    LaunchServices services;
    services.sendInstallPing = [] { CorvaloAnalytics::logApplicationDownload(); };
    services.startAnalyticsSession = [](const std::string& applicationKey) { FlurryAPI::startSession(applicationKey); };
    services.registerDeviceToken = [](const platform::Data& token) { registerDeviceTokenWithPushService(token); };
    services.startLocationService = [] { Location::sharedInstance()->start(); };
    // The given videoEnded function is moved into the new splash screen.
    services.makeSplashViewController = [](std::function<void()> videoEnded) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<SplashViewController>(std::move(videoEnded));
    };
    // One call registers all four ad network adapters, in this fixed order.
    services.registerAdNetworks = [] {
        registerMillennialAdAdapter();
        registerAdMobAdAdapter();
        registerGoogleAdAdapter();
        registerMedialetsAdAdapter();
    };
    // The leading :: reaches the free function of this name; written unqualified, the name would
    // find the installShareScreens member instead.
    services.installShareScreens = [] { ::installShareScreens(); };
    return services;
}
