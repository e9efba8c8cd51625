/*
 * Runs at most one ad server at a time: create() returns the live server from a weak slot in the
 * process state. Otherwise it builds a new one only when the tracker is not shut down and this
 * library's version string and build number equal the analytics library's. The process state, kept
 * in platform::Singletons, also holds this run's list of requested close-button skins and an
 * optional random-number source. Settings lookups go through the analytics manager's key
 * accessors, falling back to platform::Settings for server URLs.
 */
#include "src/ads/medialets/ads/medialets_ad_server.h"

#include <algorithm>

#include "platform/foundation/random.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/url_escape.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "src/ads/medialets/ads/medialets_ad_server_state.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/ads/mm_cached_close_button_loader.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

using Log = MedialetsAnalyticsManager;

// Created on first use and shared by every server for the rest of the launch.
std::shared_ptr<MedialetsAdServerProcessState> MedialetsAdServerProcessState::instance() {
    return platform::Singletons::instance<MedialetsAdServerProcessState>(
        [] { return std::make_shared<MedialetsAdServerProcessState>(); });
}

std::shared_ptr<MedialetsAdServer> MedialetsAdServer::create() {
    auto state = MedialetsAdServerProcessState::instance();
    // While any holder keeps the server alive, every create() returns that same object, so its
    // databases are opened once.
    if (auto live = state->live.lock()) return live;
    if (Log::sharedInstance()->isShutdownWithErrorMessage("Cannot start the ad server")) return nullptr;
    // Both the version string and the build number must match; either mismatch is logged and no
    // server is made.
    if (versionString() != MedialetsAnalyticsManager::versionString()) {
        Log::log("The Medialets ad library version (%@) must match the analtyics  library version number (%@). The ad "
                 "library cannot be loaded.",
                 versionString(), MedialetsAnalyticsManager::versionString());
        return nullptr;
    }
    if (buildNumber() != MedialetsAnalyticsManager::buildNumber()) {
        Log::log("The Medialets ad library build number (%d) must match the analytics library build number (%d). The "
                 "ad library cannot be loaded.",
                 buildNumber(), MedialetsAnalyticsManager::buildNumber());
        return nullptr;
    }
    Log::logInternal("starting ad server (%@ build %d)", versionString(), buildNumber());
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<MedialetsAdServer> server(new MedialetsAdServer());
    // Only a weak reference is stored, so the slot never keeps the server alive; once the last
    // holder lets go, the next create() builds a fresh one.
    state->live = server;
    return server;
}

MedialetsAdServer::MedialetsAdServer()
    : adDB_(MMCachedAdDatabase::sharedInstance()), closebuttonDB_(MMCachedCloseButtonDatabase::sharedInstance()) {}

MedialetsAdServer::~MedialetsAdServer() { Log::logInternal("quitting ad server"); }

bool MedialetsAdServer::saveImpressionDataForAd(const MMCachedAd& ad) { return adDB_->saveImpressionDataForAd(ad); }

// Takes the first window in the application's list, and a zero rect when there is none.
platform::Rect MedialetsAdServer::determineAppResolution() {
    const auto windows = platform::Application::sharedApplication()->windows();
    return windows.empty() ? platform::Rect{} : windows.front()->frame();
}

std::string MedialetsAdServer::configLibURL() {
    if (auto url = Log::stringForKey("MMLibServerURL")) return *url;
    // The MMUseTestServers flag is read only when the key exists; an explicit MMLibServerURL wins
    // over both servers.
    if (Log::keyExists("MMUseTestServers") && Log::boolForKey("MMUseTestServers"))
        return platform::Settings::value(kMedialetsTestLibServerURLSetting);
    return platform::Settings::value(kMedialetsLibServerURLSetting);
}

bool MedialetsAdServer::isMediaOverrideDisabled() {
    // The Medialets key wins even when it is false: with it false and MMDisableAdDataOverride
    // true, the result is false.
    if (Log::keyExists("MedialetsDisableAdDataOverride")) return Log::boolForKey("MedialetsDisableAdDataOverride");
    return Log::boolForKey("MMDisableAdDataOverride");
}

void MedialetsAdServer::verfiyThenDownloadCloseButtonByName(const std::string& name) {
    auto state = MedialetsAdServerProcessState::instance();
    // Nothing is requested when a cached skin already has this name.
    if (!blockedByCloseButtonNameAvailability(name)) return;
    auto& active = state->activeCloseButtonDownloads;
    // This function only adds names, so a name requested once this run is not requested again,
    // even by another server instance.
    if (std::find(active.begin(), active.end(), name) != active.end()) return;
    active.push_back(name);
    // The name is one path segment of the URL, whatever it holds.
    MMCachedCloseButtonLoader::create()->downloadCloseButtonFromURL(
        name, configLibURL() + "/closebuttons/" + platform::escapedURLComponent(name) + ".zip");
}

// Returns a copy of the list, so callers cannot change the shared state through it.
std::vector<std::string> MedialetsAdServer::activeCloseButtonDownloads() {
    return MedialetsAdServerProcessState::instance()->activeCloseButtonDownloads;
}

// An empty function puts platform::randomUInt32 back in use.
void MedialetsAdServer::setRandomNumberSource(std::function<std::uint32_t()> source) {
    MedialetsAdServerProcessState::instance()->randomNumbers = std::move(source);
}

std::uint32_t MedialetsAdServer::randomNumber() {
    auto state = MedialetsAdServerProcessState::instance();
    return state->randomNumbers ? state->randomNumbers() : platform::randomUInt32();
}
