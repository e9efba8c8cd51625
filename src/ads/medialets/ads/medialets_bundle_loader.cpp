/*
 * Fetches one bundle for a loader subclass, either through MedialetsBundleDownload on the run loop
 * or blocking the caller, and hands the file to the subclass's processDownloadedBundle. loading_
 * is set when a fetch starts and cleared when it finishes or fails, and download_ holds the
 * running download until then. Every failure, and a termination notice that arrives while a fetch
 * runs, is logged and tracks fetchFailEvent_.
 */
#include "src/ads/medialets/ads/medialets_bundle_loader.h"

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/ads/medialets_bundle_download.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

using Log = MedialetsAnalyticsManager;

MedialetsBundleLoader::~MedialetsBundleLoader() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// shared_from_this needs the loader to be owned by a shared pointer already, so this runs only
// after construction.
void MedialetsBundleLoader::observeTermination() {
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), platform::kApplicationWillTerminateNotification, nullptr,
        [weak = weak_from_this()](const platform::Notification&) {
            // The weak capture means the handler does nothing once the loader is gone.
            if (auto loader = weak.lock()) loader->setStopped(true);
        });
}

void MedialetsBundleLoader::setStopped(bool stopped) {
    // The event is tracked only on the step from not stopped to stopped during a load, so calling
    // setStopped(true) twice tracks it once, and stopping an idle loader tracks nothing.
    if (stopped && !stopped_ && loading_) Log::sharedInstance()->trackEvent(fetchFailEvent_);
    stopped_ = stopped;
}

void MedialetsBundleLoader::startBundleLoadFromURL(const std::string& url) {
    loading_ = true;
    // Both callbacks hold self, keeping the loader alive until the download calls one of them.
    auto self = shared_from_this();
    download_ = MedialetsBundleDownload::start(
        url, [self](const std::string& file) { self->finishWithFile(file); },
        [self, url](const platform::Error* error) {
            if (!error) {
                Log::logInternal("can't create a connection for %@", url);
                Log::logDebug("Ad Server connection could not be established");
                self->loading_ = false;
                Log::sharedInstance()->trackEvent(self->fetchFailEvent_);
                return;
            }
            self->fail(platform::format("Ad Server connection failed: %@ %@", error->description(), url));
        });
}

void MedialetsBundleLoader::loadBundleFromURLSynchronously(const std::string& url) {
    loading_ = true;
    std::string file = MedialetsBundleDownload::fetchSynchronously(url);
    if (file.empty()) {
        fail("Ad Server connection failed");
        return;
    }
    finishWithFile(file);
    // The file is removed only after processing, which reads it; the header leaves its removal to
    // the caller.
    platform::removeItem(file);
}

void MedialetsBundleLoader::finishWithFile(const std::string& file) {
    if (!processDownloadedBundle(file)) {
        fail("Ad Server connection failed");
        return;
    }
    loading_ = false;
    download_.reset();
}

void MedialetsBundleLoader::fail(const std::string& description) {
    Log::logInternal("%@", description);
    Log::logDebug("could not fetch %@ %@ from server", std::string(what_), bundleName());
    loading_ = false;
    download_.reset();
    Log::sharedInstance()->trackEvent(fetchFailEvent_);
}
