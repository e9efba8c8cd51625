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

#include "platform/foundation/notification_center.h"

class MedialetsBundleDownload;

class MMCachedCloseButtonLoader : public std::enable_shared_from_this<MMCachedCloseButtonLoader> {
public:
    static std::shared_ptr<MMCachedCloseButtonLoader> create();
    virtual ~MMCachedCloseButtonLoader();

    // Starts the download; YES.
    bool downloadCloseButtonFromURL(const std::string& name, const std::string& url);

    bool loading() const { return loading_; }
    bool stopped() const { return stopped_; }
    // Stopping a running download counts it as failed, once.
    void setStopped(bool stopped);

    // Expands the downloaded file and records the skin; false when the archive is unusable.
    bool processDownloadedCloseButtonBundle(const std::string& file);
    // Reads "<name>/<name>.plist" in the cache folder into a new row; false without one.
    bool updateDatabaseWithCloseButtonsPlistFile();

protected:
    MMCachedCloseButtonLoader() = default;
    virtual void startCloseButtonLoadFromURL(const std::string& url);
    void finishWithFile(const std::string& file);
    void fail(const std::string& description);

    std::string closebuttonName_;
    bool loading_ = false;
    bool stopped_ = false;

    void observeTermination();

private:
    std::shared_ptr<MedialetsBundleDownload> download_;
};

class MMCachedCloseButtonLoaderSynchronous : public MMCachedCloseButtonLoader {
public:
    static std::shared_ptr<MMCachedCloseButtonLoader> create();

protected:
    void startCloseButtonLoadFromURL(const std::string& url) override;
};
