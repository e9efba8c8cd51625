// The ad server's view controllers, made by class name.
#include "platform/foundation/class_registry.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/medialets_built_in_controllers.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

namespace {

bool classKnown(const std::string& className) {
    // Built-in controllers are registered before every lookup, so their names resolve with no
    // separate setup call.
    registerMedialetsBuiltInControllers();
    if (platform::ClassRegistry::classExists(className)) return true;
    MedialetsAnalyticsManager::log("Failed to load class: Make sure -ObjC linker flag set: %@", className);
    return false;
}

std::shared_ptr<MedialetsAdViewController> controllerOfClass(const std::string& className) {
    if (!classKnown(className)) return nullptr;
    // Null when the registry cannot make an object of this type from the name. The null is logged
    // and returned.
    auto controller = platform::ClassRegistry::objectOf<MedialetsAdViewController>(className);
    if (!controller) MedialetsAnalyticsManager::log("Failed to load class: Make sure -ObjC linker flag set: %@", className);
    return controller;
}

}  // namespace

std::string MedialetsAdServer::adViewControllerClassNameForAd(const MMCachedAd& ad) {
    // The ad's own class name wins unless it is missing or empty. Otherwise the default class for
    // the ad type is used.
    if (ad.avcClassName && !ad.avcClassName->empty()) return *ad.avcClassName;
    return defaultAvcClassNameForAdType(ad.adType);
}

std::shared_ptr<MedialetsAdViewController> MedialetsAdServer::adViewControllerForAd(const MMCachedAd& ad) {
    return controllerOfClass(adViewControllerClassNameForAd(ad));
}

std::shared_ptr<MedialetsAdViewController> MedialetsAdServer::adViewControllerOfType(unsigned adType) {
    return controllerOfClass(defaultAvcClassNameForAdType(adType));
}

bool MedialetsAdServer::hasAdViewControllerClassForAd(const MMCachedAd& ad) {
    return classKnown(adViewControllerClassNameForAd(ad));
}

void MedialetsAdServer::refreshAdViewController(const MedialetsAdViewController& controller) {
    // A controller without an ad view is left as it is.
    if (auto adView = controller.adView()) adView->loadAd();
}
