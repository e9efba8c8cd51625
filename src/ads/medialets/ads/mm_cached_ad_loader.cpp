/*
 * Drives one ad's download into the ad cache on top of MedialetsBundleLoader. A load call first
 * stores the ad's id, version and control dictionary in the loader. It then skips, re-applies only
 * the control, or starts the bundle load. The base loader hands the downloaded file back through
 * processDownloadedBundle, which expands it, writes the ad record, applies the control and posts
 * the new-ad notification. The variants differ in how startAdLoadFromURL fetches and, for the
 * non-persistent one, in skipping the cache check. A second call on the same loader overwrites the
 * fields of the first.
 */
#include "src/ads/medialets/ads/mm_cached_ad_loader.h"

#include "platform/foundation/notification_center.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_zip.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

using platform::Value;
using Log = MedialetsAnalyticsManager;

namespace {
constexpr const char* kAdFetchFailEvent = "MMADAdFetchFail";
}

// observeTermination is called once the loader is held by a shared_ptr and before any load can
// start. The derived factories repeat this so that their loaders are watched too.
std::shared_ptr<MMCachedAdLoader> MMCachedAdLoader::create() {
    std::shared_ptr<MMCachedAdLoader> loader(new MMCachedAdLoader());
    loader->observeTermination();
    return loader;
}

std::shared_ptr<MMCachedAdLoader> MMCachedAdLoaderPersistent::create() {
    std::shared_ptr<MMCachedAdLoaderPersistent> loader(new MMCachedAdLoaderPersistent());
    loader->observeTermination();
    return loader;
}

std::shared_ptr<MMCachedAdLoader> MMCachedAdLoaderNonPersistent::create() {
    std::shared_ptr<MMCachedAdLoaderNonPersistent> loader(new MMCachedAdLoaderNonPersistent());
    loader->observeTermination();
    return loader;
}

MMCachedAdLoader::MMCachedAdLoader() : MedialetsBundleLoader(kAdFetchFailEvent, "ad") {}

bool MMCachedAdLoader::loadAdWithLastModDateAndURL(const std::string& adID,
                                                   const std::optional<platform::Date>& lastModDate,
                                                   const std::string& url) {
    Log::logInternal("starting cache load for ad: %@", adID);
    // A cached copy means no download and no change to the loader's fields. adVersion_ and
    // adControlPlist_ are not set on this path, so they keep whatever this loader last held.
    if (MMCachedAdDatabase::sharedInstance()->haveAdWithIDAndLastModDate(adID, lastModDate)) return false;
    adID_ = adID;
    startAdLoadFromURL(url);
    return true;
}

bool MMCachedAdLoader::downloadAdWithVersionControlPlistFromURL(const std::string& adID, int version,
                                                                const Value& controlPlist, const std::string& url) {
    Log::logInternal("downloading version %d of ad %@ from ad server", version, adID);
    Log::logInternal("ad control for downloaded ad: %@", controlPlist);
    // Both tests run before the fields are stored. The fields are stored even when the call then
    // returns false.
    const bool haveVersion = MMCachedAdDatabase::sharedInstance()->haveAdWithIDAndVersion(adID, version);
    const bool overrideDisabled = MedialetsAdServer::isMediaOverrideDisabled();
    adID_ = adID;
    adVersion_ = version;
    adControlPlist_ = controlPlist;
    // A cached version with the override disabled gives false and loads nothing. A cached version
    // with the override allowed rewrites only the control dictionary, with no download.
    if (haveVersion) {
        if (overrideDisabled) return false;
        updataDatabaseWithControlPlist();
        return true;
    }
    startAdLoadFromURL(url);
    return true;
}

bool MMCachedAdLoaderNonPersistent::downloadAdWithVersionControlPlistFromURL(const std::string& adID, int version,
                                                                             const Value& controlPlist,
                                                                             const std::string& url) {
    Log::logInternal("downloading version %d of ad %@ from ad server", version, adID);
    Log::logInternal("ad control for downloaded ad: %@", controlPlist);
    adID_ = adID;
    adVersion_ = version;
    adControlPlist_ = controlPlist;
    // There is no cache check, so the bundle is always fetched. The control is written after the
    // fetch returns, whether or not it produced a bundle. After a good download the control is
    // therefore applied twice, once here and once in processDownloadedAdBundle.
    startAdLoadFromURL(url);
    updataDatabaseWithControlPlist();
    return true;
}

bool MMCachedAdLoader::processDownloadedAdBundle(const std::string& file) {
    // The id becomes a folder name inside the cached-ads folder, so an invalid one is refused
    // before anything is expanded or stored.
    if (!MMCachedAd::isValidAdID(adID_)) return false;
    const std::string folder = MedialetsAdServer::cachedAdsFolderPath();
    // Expanded means the ad's folder came out of this archive and is in place.
    if (MedialetsZip::unzip(file, folder, adID_) != MedialetsZip::Expanded) return false;
    // An ad that could not be stored (a locked or failing cache) is a failed download: no
    // announcement of an ad that is not there.
    auto ad = updateDatabaseWithDownloadedAd();
    if (!ad) return false;
    // The control goes in only after the record was stored. A failed store returns before this
    // line, leaving the control unapplied.
    updataDatabaseWithControlPlist();
    // Posted last, so observers that look the ad up find its record and control already stored.
    platform::NotificationCenter::defaultCenter().post(kMMNewAdDidDownloadNotification, ad);
    return true;
}

std::shared_ptr<MMCachedAd> MMCachedAdLoader::updateDatabaseWithDownloadedAd() {
    auto cache = MMCachedAdDatabase::sharedInstance();
    // An existing record keeps its fetchDate and gets a new lastModDate. A new record gets a
    // fetchDate and keeps its default lastModDate.
    auto ad = cache->adWithID(adID_);
    if (ad) {
        ad->lastModDate = platform::Date::now();
        Log::logDebugOrInternal("downloaded ad update: %@", adID_);
    } else {
        ad = std::make_shared<MMCachedAd>();
        ad->adID = adID_;
        ad->fetchDate = platform::Date::now();
        Log::logDebugOrInternal("downloaded new ad: %@", adID_);
    }
    // Set on both paths. After loadAdWithLastModDateAndURL this is whatever version the loader
    // last held.
    ad->adVersion = adVersion_;
    if (!cache->updateOrInsertCachedAd(*ad)) return nullptr;
    return ad;
}

void MMCachedAdLoader::updataDatabaseWithControlPlist() {
    if (adControlPlist_.isNull()) return;
    // The record is rebuilt from the control; a control without a version would otherwise
    // store 0 over the version just loaded, and the bundle would be fetched again every time.
    Value control = adControlPlist_;
    if (control.isDictionary() && control["adVersion"].isNull()) control.set("adVersion", adVersion_);
    // The database reads the control under "resourceDict". Only the local copy gains "adVersion";
    // the loader's stored control is left as it was.
    MMCachedAdDatabase::sharedInstance()->updateOrInsertCachedAdFromDictionary(
        Value::dictionary({{"resourceDict", control}}));
}

// Static, so it reads only the dictionary and none of the loader's fields. The save result is
// returned, and the second log line is written whether or not the save succeeded.
bool MMCachedAdLoader::loadAdFromDictionary(const Value& control) {
    Log::logInternal("fetched data for ad: %@", control["adID"]);
    auto ad = MMCachedAd::initWithDictionary(control);
    if (!ad->avcClassName)
        ad->avcClassName = MedialetsAdServer::defaultAvcClassNameForAdType(unsigned(control["adType"].intValue()));
    const bool saved = MMCachedAdDatabase::sharedInstance()->updateOrInsertCachedAd(*ad);
    Log::logInternal("saved data for ad: %@", control["adID"]);
    return saved;
}
