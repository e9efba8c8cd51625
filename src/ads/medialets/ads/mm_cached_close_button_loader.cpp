#include "src/ads/medialets/ads/mm_cached_close_button_loader.h"

#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_bundle_download.h"
#include "src/ads/medialets/ads/medialets_zip.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

using Log = MedialetsAnalyticsManager;

namespace {
constexpr const char* kFetchFailEvent = "MMADCloseButtonFetchFail";
}

std::shared_ptr<MMCachedCloseButtonLoader> MMCachedCloseButtonLoader::create() {
    std::shared_ptr<MMCachedCloseButtonLoader> loader(new MMCachedCloseButtonLoader());
    loader->observeTermination();
    return loader;
}

std::shared_ptr<MMCachedCloseButtonLoader> MMCachedCloseButtonLoaderSynchronous::create() {
    std::shared_ptr<MMCachedCloseButtonLoaderSynchronous> loader(new MMCachedCloseButtonLoaderSynchronous());
    loader->observeTermination();
    return loader;
}

MMCachedCloseButtonLoader::~MMCachedCloseButtonLoader() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void MMCachedCloseButtonLoader::observeTermination() {
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), platform::kApplicationWillTerminateNotification, nullptr,
        [weak = weak_from_this()](const platform::Notification&) {
            if (auto loader = weak.lock()) loader->setStopped(true);
        });
}

void MMCachedCloseButtonLoader::setStopped(bool stopped) {
    if (stopped && !stopped_ && loading_) Log::sharedInstance()->trackEvent(kFetchFailEvent);
    stopped_ = stopped;
}

bool MMCachedCloseButtonLoader::downloadCloseButtonFromURL(const std::string& name, const std::string& url) {
    Log::logInternal("downloading close button %@ from closebutton server", name);
    closebuttonName_ = name;
    startCloseButtonLoadFromURL(url);
    return true;
}

void MMCachedCloseButtonLoader::startCloseButtonLoadFromURL(const std::string& url) {
    loading_ = true;
    auto self = shared_from_this();
    download_ = MedialetsBundleDownload::start(
        url, [self](const std::string& file) { self->finishWithFile(file); },
        [self, url](const platform::Error* error) {
            if (!error) {
                Log::logInternal("can't create a connection for %@", url);
                Log::logDebug("Ad Server connection could not be established");
                self->loading_ = false;
                Log::sharedInstance()->trackEvent(kFetchFailEvent);
                return;
            }
            self->fail(platform::format("Ad Server connection failed: %@ %@", error->description(), url));
        });
}

void MMCachedCloseButtonLoaderSynchronous::startCloseButtonLoadFromURL(const std::string& url) {
    loading_ = true;
    std::string file = MedialetsBundleDownload::fetchSynchronously(url);
    if (file.empty()) {
        fail("Ad Server connection failed");
        return;
    }
    finishWithFile(file);
    platform::removeItem(file);
}

void MMCachedCloseButtonLoader::finishWithFile(const std::string& file) {
    if (!processDownloadedCloseButtonBundle(file)) {
        fail("Ad Server connection failed");
        return;
    }
    loading_ = false;
    download_.reset();
}

void MMCachedCloseButtonLoader::fail(const std::string& description) {
    Log::logInternal("%@", description);
    Log::logDebug("could not fetch close button %@ from server", closebuttonName_);
    loading_ = false;
    download_.reset();
    Log::sharedInstance()->trackEvent(kFetchFailEvent);
}

bool MMCachedCloseButtonLoader::processDownloadedCloseButtonBundle(const std::string& file) {
    const std::string folder = MedialetsAdServer::cachedCloseButtonsFolderPath();
    platform::createDirectory(folder, nullptr, 0700);
    if (MedialetsZip::unzip(file, folder, closebuttonName_) != MedialetsZip::Expanded) return false;
    const std::string skinFolder = platform::joinPath(folder, closebuttonName_);
    bool isFolder = false;
    if (platform::fileExists(skinFolder, &isFolder) && isFolder)
        updateDatabaseWithCloseButtonsPlistFile();
    else
        Log::logDebugOrInternal("folder for downloaded close button not found after unzipping: %@", skinFolder);
    return true;
}

bool MMCachedCloseButtonLoader::updateDatabaseWithCloseButtonsPlistFile() {
    const std::string folder = MedialetsAdServer::cachedCloseButtonsFolderPath();
    const std::string plistPath =
        platform::joinPath(platform::joinPath(folder, closebuttonName_), closebuttonName_ + ".plist");
    auto plist = platform::readPropertyListFile(plistPath);
    if (!plist || !plist->isDictionary()) return false;
    return MMCachedCloseButtonDatabase::sharedInstance()->insertCachedCloseButton(
        MMCachedCloseButton::fromSkinPropertyList(closebuttonName_, *plist));
}
