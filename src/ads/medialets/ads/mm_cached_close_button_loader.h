// MMCachedCloseButtonLoader: fetches one close-button skin (a ZIP of the button's images and
// "<name>.plist"), expands it into the close-button cache folder and records the skin in
// the close-button cache. A reply that is not 2xx, or an archive that does not expand,
// fails like a lost connection: logged, "MMADCloseButtonFetchFail" tracked, no cache change.
// Termination of the application during a download tracks the same event once.
//
//   auto loader = MMCachedCloseButtonLoader::create();
//   loader->downloadCloseButtonFromURL("PageCurlCornerCloseAd1", libURL + "/closebuttons/PageCurlCornerCloseAd1.zip");
//
// The synchronous variant blocks its caller for the whole download. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "src/ads/medialets/ads/medialets_bundle_loader.h"

class MMCachedCloseButtonLoader : public MedialetsBundleLoader {
public:
    static std::shared_ptr<MMCachedCloseButtonLoader> create();

    // Starts the download; YES.
    bool downloadCloseButtonFromURL(const std::string& name, const std::string& url);

    // Expands the downloaded file and records the skin; false when the archive is unusable.
    bool processDownloadedCloseButtonBundle(const std::string& file);
    // Reads "<name>/<name>.plist" in the cache folder into a new row; false without one.
    bool updateDatabaseWithCloseButtonsPlistFile();

protected:
    MMCachedCloseButtonLoader();
    virtual void startCloseButtonLoadFromURL(const std::string& url) { startBundleLoadFromURL(url); }
    bool processDownloadedBundle(const std::string& file) override { return processDownloadedCloseButtonBundle(file); }
    std::string bundleName() const override { return closebuttonName_; }

    std::string closebuttonName_;
};

class MMCachedCloseButtonLoaderSynchronous : public MMCachedCloseButtonLoader {
public:
    static std::shared_ptr<MMCachedCloseButtonLoader> create();

protected:
    void startCloseButtonLoadFromURL(const std::string& url) override { loadBundleFromURLSynchronously(url); }
};
