/*
 * Fetches a close-button archive, expands it into the cache folder and records the skin in the
 * shared close-button database. downloadCloseButtonFromURL stores the skin name in
 * closebuttonName_ and then starts the load. The asynchronous loader hands the load to the base
 * bundle loader; the synchronous subclass loads in place. Either way the base class calls
 * processDownloadedBundle, which expands the archive and reads "<name>/<name>.plist" into a new
 * row. closebuttonName_ is the state shared by starting, expanding, recording and bundleName, so
 * it must be set before the load begins.
 */
#include "src/ads/medialets/ads/mm_cached_close_button_loader.h"

#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_zip.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

using Log = MedialetsAnalyticsManager;

namespace {
constexpr const char* kCloseButtonFetchFailEvent = "MMADCloseButtonFetchFail";
}

// The constructor is protected, so these factories are the way to get a loader, and each loader
// they return is already observing application termination.
std::shared_ptr<MMCachedCloseButtonLoader> MMCachedCloseButtonLoader::create() {
    std::shared_ptr<MMCachedCloseButtonLoader> loader(new MMCachedCloseButtonLoader());
    loader->observeTermination();
    return loader;
}

// Returns the base pointer type. Which load is used is chosen only by the overridden
// startCloseButtonLoadFromURL.
std::shared_ptr<MMCachedCloseButtonLoader> MMCachedCloseButtonLoaderSynchronous::create() {
    std::shared_ptr<MMCachedCloseButtonLoaderSynchronous> loader(new MMCachedCloseButtonLoaderSynchronous());
    loader->observeTermination();
    return loader;
}

MMCachedCloseButtonLoader::MMCachedCloseButtonLoader() : MedialetsBundleLoader(kCloseButtonFetchFailEvent, "close button") {}

// The name is stored before the load starts because processing reads it, and a synchronous load
// processes before this call returns. The result is always true; failures are reported through the
// base class's fetch-fail event.
bool MMCachedCloseButtonLoader::downloadCloseButtonFromURL(const std::string& name, const std::string& url) {
    Log::logInternal("downloading close button %@ from closebutton server", name);
    closebuttonName_ = name;
    startCloseButtonLoadFromURL(url);
    return true;
}

bool MMCachedCloseButtonLoader::processDownloadedCloseButtonBundle(const std::string& file) {
    const std::string folder = MedialetsAdServer::cachedCloseButtonsFolderPath();
    // Creates the folder owner-only (0700) if it is missing; no error is collected from this call.
    platform::createDirectory(folder, nullptr, 0700);
    // Expanded means the skin's folder came out of this archive and is in place.
    if (MedialetsZip::unzip(file, folder, closebuttonName_) != MedialetsZip::Expanded) return false;
    // The result of recording is not used: once the archive has expanded, processing returns true
    // even if no row was written.
    updateDatabaseWithCloseButtonsPlistFile();
    return true;
}

bool MMCachedCloseButtonLoader::updateDatabaseWithCloseButtonsPlistFile() {
    const std::string folder = MedialetsAdServer::cachedCloseButtonsFolderPath();
    // For the name "X" this gives "<cache folder>/X/X.plist".
    const std::string plistPath =
        platform::joinPath(platform::joinPath(folder, closebuttonName_), closebuttonName_ + ".plist");
    auto plist = platform::readPropertyListFile(plistPath);
    if (!plist || !plist->isDictionary()) return false;
    // Uses a plain insert, so a skin whose name already has a row is not recorded again and this
    // returns false.
    return MMCachedCloseButtonDatabase::sharedInstance()->insertCachedCloseButton(
        MMCachedCloseButton::fromSkinPropertyList(closebuttonName_, *plist));
}
