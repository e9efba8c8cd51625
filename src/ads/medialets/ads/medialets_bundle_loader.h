// MedialetsBundleLoader: what the ad and close-button loaders share. One bundle is fetched
// from a URL, on the main loop or (the synchronous kinds) blocking the caller, and handed to
// the kind's own processing. Any failure (no connection, a reply that is not 2xx, an
// archive that does not expand) is logged and tracks the kind's fetch-failure event, and so
// does termination of the application while a download runs, once.
//
//   class MyLoader : public MedialetsBundleLoader {
//       bool processDownloadedBundle(const std::string& file) override;  // expand and record
//       ...
//   };
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

class MedialetsBundleDownload;

class MedialetsBundleLoader : public std::enable_shared_from_this<MedialetsBundleLoader> {
public:
    virtual ~MedialetsBundleLoader();

    bool loading() const { return loading_; }
    bool stopped() const { return stopped_; }
    // Stopping a running download counts it as failed, once.
    void setStopped(bool stopped);

protected:
    // `fetchFailEvent` is tracked on failure; `what` names the bundle in the failure log
    // line ("could not fetch <what> <name> from server").
    MedialetsBundleLoader(const char* fetchFailEvent, const char* what) : fetchFailEvent_(fetchFailEvent), what_(what) {}
    // Called by the kinds' create() once the loader is owned by a shared pointer.
    void observeTermination();

    void startBundleLoadFromURL(const std::string& url);
    void loadBundleFromURLSynchronously(const std::string& url);
    // Expands the downloaded file and records it; false fails the load.
    virtual bool processDownloadedBundle(const std::string& file) = 0;
    // The ad ID or skin name, for the failure log line.
    virtual std::string bundleName() const = 0;

    bool loading_ = false;
    bool stopped_ = false;

private:
    void finishWithFile(const std::string& file);
    void fail(const std::string& description);

    const char* fetchFailEvent_;
    const char* what_;
    std::shared_ptr<MedialetsBundleDownload> download_;
};
