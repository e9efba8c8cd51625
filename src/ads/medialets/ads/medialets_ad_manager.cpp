/*
 * Keeps one manager per launch in a slot held by platform::Singletons, separate from the manager
 * itself so it can be asked for without creating one. The first sharedInstance() fills the slot
 * and starts an ad server. The two initialize calls pass straight to the analytics manager. The
 * static web-view and download operations reach a server only while the manager exists; before
 * that, or when no server can be made, they are dropped rather than queued.
 */
#include "src/ads/medialets/ads/medialets_ad_manager.h"

#include "platform/foundation/singletons.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

namespace {

// The manager's slot, apart from the manager so that existingInstance() never makes one.
struct ManagerSlot {
    // Empty until the first sharedInstance(); existingInstance() reads it as it stands.
    std::shared_ptr<MedialetsAdManager> manager;
};

// Every call returns the same slot for the launch, creating the empty slot on first use.
std::shared_ptr<ManagerSlot> slot() {
    return platform::Singletons::instance<ManagerSlot>([] { return std::make_shared<ManagerSlot>(); });
}

// The live server, or a new one; null while the tracker is shut down or the manager absent.
std::shared_ptr<MedialetsAdServer> serverOfManager() {
    // Null also comes from create() itself, for example while the tracker is shut down or when the
    // library versions differ.
    return MedialetsAdManager::existingInstance() ? MedialetsAdServer::create() : nullptr;
}

}  // namespace

std::shared_ptr<MedialetsAdManager> MedialetsAdManager::sharedInstance() {
    auto managerSlot = slot();
    // Later calls return here, so the server is started only by the call that creates the manager.
    if (managerSlot->manager) return managerSlot->manager;
    managerSlot->manager = std::make_shared<MedialetsAdManager>();
    // The server lives while its pending attempt, connection or a caller holds it.
    if (auto server = MedialetsAdServer::create()) server->start();
    return managerSlot->manager;
}

// May create the empty slot, but never the manager.
std::shared_ptr<MedialetsAdManager> MedialetsAdManager::existingInstance() { return slot()->manager; }

void MedialetsAdManager::initializeWithAppIDAppVersionLocationManagerLocationTracking(
    const std::optional<std::string>& appID, const std::optional<std::string>& appVersion,
    std::shared_ptr<platform::LocationManager> locationManager, bool locationTracking) {
    // No manager-existence check here: these are member functions, so a caller already holds a
    // manager.
    MedialetsAnalyticsManager::sharedInstance()->initializeWithAppIDAppVersionLocationManagerLocationTracking(
        appID, appVersion, std::move(locationManager), locationTracking);
}

void MedialetsAdManager::initialize(bool locationTracking) {
    MedialetsAnalyticsManager::sharedInstance()->initialize(locationTracking);
}

void MedialetsAdManager::registerWebViewWithSlotSize(platform::Size slotSize, const std::string& slotName,
                                                     const platform::Value& keywords,
                                                     const platform::Value& blockKeywords,
                                                     const platform::View& webView) {
    // With no manager or no server, the web view's slot is simply not recorded.
    if (auto server = serverOfManager())
        server->prepareWithWebViewWithSize(slotSize, slotName, keywords, blockKeywords, webView);
}

void MedialetsAdManager::registerWebView(int slotType, const std::string& slotName, const platform::Value& keywords,
                                         const platform::Value& blockKeywords, const platform::View& webView) {
    if (auto server = serverOfManager())
        server->prepareWithWebView(slotType, slotName, keywords, blockKeywords, webView);
}

void MedialetsAdManager::pauseMediaDownload() {
    if (auto server = serverOfManager()) server->pauseMediaDownload();
}

void MedialetsAdManager::resumeMediaDownload() {
    if (auto server = serverOfManager()) server->resumeMediaDownload();
}
