// MMCachedAdLoader: fetches one ad's bundle, expands it into the ad cache folder, records
// the ad in the ad cache with its control dictionary, and announces it with
// "MMNewAdDidDownloadNotification" (the record as the object). A reply that is not 2xx, or
// an archive that does not expand, fails like a lost connection: logged,
// "MMADAdFetchFail" tracked, no cache change. Termination of the application during a
// download tracks the same event once.
//
//   MMCachedAdLoader::create()->downloadAdWithVersionControlPlistFromURL("ad-1", 3, control, bundleURL);
//
// The persistent and non-persistent variants load synchronously, blocking their caller;
// the non-persistent one downloads whatever version the cache holds. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/date.h"
#include "platform/foundation/value.h"
#include "src/ads/medialets/ads/medialets_bundle_loader.h"

class MMCachedAd;

inline constexpr const char* kMMNewAdDidDownloadNotification = "MMNewAdDidDownloadNotification";

class MMCachedAdLoader : public MedialetsBundleLoader {
public:
    static std::shared_ptr<MMCachedAdLoader> create();

    // NO when the cache holds the ad modified within 30 s of `lastModDate`; else starts the download.
    bool loadAdWithLastModDateAndURL(const std::string& adID, const std::optional<platform::Date>& lastModDate,
                                     const std::string& url);
    // With that version or a later one cached: NO when the media override is disabled, else
    // the control dictionary is applied without a download (YES). Otherwise downloads (YES).
    virtual bool downloadAdWithVersionControlPlistFromURL(const std::string& adID, int version,
                                                          const platform::Value& controlPlist, const std::string& url);

    // Expands the downloaded file and records the ad; false when the archive is unusable.
    bool processDownloadedAdBundle(const std::string& file);
    // The stored record; null when storing it failed.
    std::shared_ptr<MMCachedAd> updateDatabaseWithDownloadedAd();
    void updataDatabaseWithControlPlist();
    // A record of the control dictionary, with the default controller class of its type.
    static bool loadAdFromDictionary(const platform::Value& control);

protected:
    MMCachedAdLoader();
    virtual void startAdLoadFromURL(const std::string& url) { startBundleLoadFromURL(url); }
    bool processDownloadedBundle(const std::string& file) override { return processDownloadedAdBundle(file); }
    std::string bundleName() const override { return adID_; }

    std::string adID_;
    int adVersion_ = 0;
    platform::Value adControlPlist_;
};

// Downloads synchronously; the version test is that of MMCachedAdLoader.
class MMCachedAdLoaderPersistent : public MMCachedAdLoader {
public:
    static std::shared_ptr<MMCachedAdLoader> create();

protected:
    void startAdLoadFromURL(const std::string& url) override { loadBundleFromURLSynchronously(url); }
};

// Downloads synchronously whatever the cache holds, then applies the control dictionary again.
class MMCachedAdLoaderNonPersistent : public MMCachedAdLoaderPersistent {
public:
    static std::shared_ptr<MMCachedAdLoader> create();
    bool downloadAdWithVersionControlPlistFromURL(const std::string& adID, int version,
                                                  const platform::Value& controlPlist, const std::string& url) override;
};
