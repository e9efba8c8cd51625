// The ad server's upkeep of its two caches: the once-per-run housekeeping, the folders it
// holds, the skins the ads name, and loads of listed bundles.
#include <algorithm>

#include "platform/foundation/file_system.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_ad_server_state.h"
#include "src/ads/medialets/ads/medialets_zip.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_ad_loader.h"
#include "src/ads/medialets/ads/mm_cached_close_button_database.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

using platform::Value;
using Log = MedialetsAnalyticsManager;

namespace {

// Returns the full paths of the subfolders of folder, sorted by name. Plain files are skipped, and
// a folder that cannot be listed yields an empty vector.
std::vector<std::string> foldersIn(const std::string& folder) {
    std::vector<std::string> paths;
    for (const std::string& name : platform::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
        bool isFolder = false;
        const std::string path = platform::joinPath(folder, name);
        if (platform::fileExists(path, &isFolder) && isFolder) paths.push_back(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

// Runs once per process through the shared state flag. The flag is set before the steps, so any
// later server or reentrant call returns at once. Run impressions, forecasting and web view
// locating are cleared before expired ads are deleted and the cache folder is cleaned.
void MedialetsAdServer::houseKeeping() {
    auto state = MedialetsAdServerProcessState::instance();
    if (state->houseKeepingDone) return;
    state->houseKeepingDone = true;
    adDB_->clearRunImpressions();
    adDB_->clearRunForecasting();
    adDB_->clearWebViewLocating();
    adDB_->deleteExpiredAds();
    adDB_->cleanUpCacheFolder();
}

std::vector<std::string> MedialetsAdServer::cachedAdPaths() { return foldersIn(cachedAdsFolderPath()); }

std::vector<std::string> MedialetsAdServer::cachedCloseButtonPaths() {
    return foldersIn(cachedCloseButtonsFolderPath());
}

// Each skin named by a cached ad that the close button database does not yet hold is requested
// through the verify-then-download step. Ads without a skin name are skipped, and no ad list means
// nothing is done.
void MedialetsAdServer::downloadAnyNewCloseButtons() {
    auto ads = adDB_->retrieveAllAds();
    if (!ads) return;
    for (const auto& ad : *ads)
        if (ad->closeButtonLibID && !closebuttonDB_->haveCloseButtonWithName(*ad->closeButtonLibID))
            verfiyThenDownloadCloseButtonByName(*ad->closeButtonLibID);
}

// Each database's cache folder is cleaned before its records are deleted, ads first, then close
// buttons.
void MedialetsAdServer::deleteAllAdArtifacts() {
    adDB_->cleanUpCacheFolder();
    adDB_->deleteAllAds();
    closebuttonDB_->cleanUpCacheFolder();
    closebuttonDB_->deleteAllCloseButtons();
}

// Input that is not an array is ignored after the log line. Each entry gets its own loader. A null
// lastModDate passes no date; otherwise its number is made into a platform::Date.
void MedialetsAdServer::loadAdsForSlotZeroArray(const Value& ads) {
    Log::logInternal("starting ad loads for slot zero data");
    const platform::Array* list = ads.arrayIf();
    if (!list) return;
    for (const Value& entry : *list) {
        std::optional<platform::Date> lastModDate;
        if (!entry["lastModDate"].isNull()) lastModDate = platform::Date{entry["lastModDate"].doubleValue()};
        MMCachedAdLoader::create()->loadAdWithLastModDateAndURL(entry["adID"].stringValue(), lastModDate,
                                                                entry["bundleURL"].stringValue());
    }
}

int MedialetsAdServer::expandZipFileAtPathToPath(const std::string& path, const std::string& toPath,
                                                 const std::string& expectedFolder) {
    return MedialetsZip::unzip(path, toPath, expectedFolder);
}
