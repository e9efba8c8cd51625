// AdMobAd: the request road (view-controller check, icons, request) and the download
// bookkeeping. The reply is read in admob_ad_reply.cpp, the query built in
// admob_ad_query.cpp, clicks handled in admob_ad_click.cpp.
#include "src/ads/admob/admob_ad.h"

#include <algorithm>
#include <vector>

#include "platform/device/device.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/image.h"
#include "src/ads/admob/admob_delegate_wrapper.h"
#include "src/ads/admob/admob_image_cache.h"
#include "src/ads/admob/admob_browser_controller.h"
#include "src/ads/admob/admob_video_view_controller.h"
#include "src/ads/admob/admob_modal_helper.h"
#include "src/ads/admob/admob_localizer.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_servers.h"
#include "src/ads/admob/admob_url_download.h"

namespace {

constexpr double kViewControllerCheckDelay = 0.01;
constexpr double kDefaultInterstitialTimeout = 5.0;
constexpr const char* kCloseIcon = "close";

// Relies on the numeric order of the state constants: running means anywhere from the
// view-controller check through building the flex ad, inclusive.
bool requestIsRunning(int state) { return state >= AdMobAd::kCheckingViewController && state <= AdMobAd::kBuildingFlexAd; }

}  // namespace

// The ad is always held by a shared pointer, which the weak_from_this and shared_from_this calls
// below need.
std::shared_ptr<AdMobAd> AdMobAd::initWithAdFormat(int format) { return std::shared_ptr<AdMobAd>(new AdMobAd(format)); }

AdMobAd::AdMobAd(int format) : format_(format) {}

// Pending delayed calls aimed at this object are dropped first. The downloads' callbacks hold only
// weak pointers, so any that still arrive find no ad.
AdMobAd::~AdMobAd() {
    platform::RunLoop::main().cancelPerforms(this);
    if (flexAd_) flexAd_->setDelegate({});
    std::lock_guard lock(mutex_);
    cancelDownloadsLocked();
}

// ---- accessors under the lock

int AdMobAd::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void AdMobAd::setState(int state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

bool AdMobAd::readyForDisplay() const {
    std::lock_guard lock(mutex_);
    // An ad that is being clicked still counts as ready to show.
    return state_ == kReady || state_ == kClicking;
}

bool AdMobAd::needsToFinishLoading() const {
    std::lock_guard lock(mutex_);
    // True once the timeout has fired while the road has not yet reached the flex-ad stage.
    return hasTimedOut_ && state_ < kBuildingFlexAd;
}

bool AdMobAd::hasTimedOut() const {
    std::lock_guard lock(mutex_);
    return hasTimedOut_;
}

bool AdMobAd::clicked() const {
    std::lock_guard lock(mutex_);
    return clicked_;
}

std::shared_ptr<platform::Image> AdMobAd::userImage() const {
    std::lock_guard lock(mutex_);
    return userImage_;
}

std::shared_ptr<platform::Image> AdMobAd::actionImage() const {
    std::lock_guard lock(mutex_);
    return actionImage_;
}

std::size_t AdMobAd::activeDownloadCount() const {
    std::lock_guard lock(mutex_);
    return activeDownloads_.size();
}

void AdMobAd::setDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate) {
    delegate_ = delegate;
    // Only a flex ad or opener that already exists gets the new delegate here.
    if (flexAd_) flexAd_->setPubDelegate(delegate);
    if (opener_) opener_->setPublisherDelegate(delegate);
}

// ---- downloads

std::shared_ptr<AdMobURLDownload> AdMobAd::newDownload(std::optional<std::string> identifier, bool inBackground) {
    auto download = AdMobURLDownload::create();
    download->setIdentifier(std::move(identifier));
    download->setInBackground(inBackground);
    // Success and failure both funnel into downloadDidFinish through weak captures, so a download
    // never keeps the ad alive.
    download->setDelegate(weak_from_this());
    std::weak_ptr<AdMobAd> weakSelf = weak_from_this();
    download->setSuccessSelector([weakSelf](AdMobURLDownload& d) {
        if (auto self = weakSelf.lock()) self->downloadDidFinish(d, true);
    });
    download->setFailureSelector([weakSelf](AdMobURLDownload& d) {
        if (auto self = weakSelf.lock()) self->downloadDidFinish(d, false);
    });
    std::lock_guard lock(mutex_);
    // Every download is registered before it can start, which the finish handler needs in order to
    // recognise it.
    activeDownloads_.insert(download);
    return download;
}

void AdMobAd::startDownload(AdMobURLDownload& download, const std::string& url, std::optional<platform::Data> postBody,
                            std::optional<std::string> contentType) {
    download.loadContentsOfURLAtStringPostBodyContentType(url, std::move(postBody), std::move(contentType));
}

// The caller must already hold mutex_; both callers here do.
void AdMobAd::cancelDownloadsLocked() {
    for (const auto& download : activeDownloads_) download->cancel();
    activeDownloads_.clear();
}

void AdMobAd::downloadDidFinish(AdMobURLDownload& download, bool success) {
    // The decision is made under the lock and acted on after it is released, because the follow-up
    // calls take the lock themselves.
    enum class Next { Nothing, IconsDone, ReadReply, ImagesDone, Fail, PerformClick, ClickFailed } next = Next::Nothing;
    platform::Data body;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(activeDownloads_.begin(), activeDownloads_.end(),
                                  [&](const auto& d) { return d.get() == &download; });
        // A download that is no longer in the set was cancelled by a failure or by the destructor
        // and is ignored.
        if (found == activeDownloads_.end()) return;  // cancelled, or the ad moved on
        // Keeps the download alive after it is erased from the set, until cancel below.
        std::shared_ptr<AdMobURLDownload> held = *found;
        // A failure always removes the download. A success is removed only in the listed states;
        // in any other state it stays in the set.
        bool handled = !success || state_ == kLoadingIcons || state_ == kRequesting || state_ == kLoadingImages ||
                       state_ == kBuildingFlexAd || state_ == kClicking;
        if (handled) activeDownloads_.erase(found);
        std::string identifier = download.identifier().value_or("");
        switch (state_) {
        case kLoadingIcons:
            if (!success) {
                next = Next::Fail;
            } else if (auto image = platform::Image::imageWithData(download.data())) {
                AdMobImageCache::sharedCache()->storeImageWithName(image, identifier);
                // Completion is detected by the set becoming empty. With three icons to fetch,
                // only the third success triggers IconsDone, while any failure or undecodable
                // image fails the request.
                if (activeDownloads_.empty()) next = Next::IconsDone;
            } else {
                next = Next::Fail;
            }
            break;
        case kRequesting:
            // The comma keeps both assignments in the if branch: the reply body is copied, then
            // parsed after the lock is released.
            if (success) body = download.data(), next = Next::ReadReply;
            else next = Next::Fail;
            break;
        case kLoadingImages:
            if (!success) {
                next = Next::Fail;
            } else if (auto image = platform::Image::imageWithData(download.data())) {
                // The identifier picks the image slot. Other identifiers only count towards the
                // set becoming empty.
                if (identifier == "userImage") userImage_ = image;
                else if (identifier == "actionIcon") actionImage_ = image;
                if (activeDownloads_.empty()) next = Next::ImagesDone;
            } else {
                next = Next::Fail;
            }
            break;
        case kClicking:
            if (success) body = download.data(), next = Next::PerformClick;
            else next = Next::ClickFailed;
            break;
        default:
            break;  // a flex ad's own downloads, or a download outliving its road
        }
        if (handled) held->cancel();  // after its data was read: cancelling drops it
    }
    switch (next) {
    case Next::Nothing: break;
    case Next::IconsDone: browserIconsDidFinishLoading(); break;
    case Next::ReadReply: loadAdWithData(body); break;
    case Next::ImagesDone: requestDidSucceed(); break;
    case Next::Fail: requestDidFail(); break;
    case Next::PerformClick: performClickWithData(body); break;
    case Next::ClickFailed: clickDidFail(); break;
    }
}

// ---- the request road

void AdMobAd::request() {
    {
        std::lock_guard lock(mutex_);
        // Only a new ad can start the road, so a second request is ignored.
        if (state_ != kNew) return;
        state_ = kCheckingViewController;
    }
    std::weak_ptr<AdMobAd> weakSelf = weak_from_this();
    // Tagged with this object and a name, so the destructor's cancelPerforms can drop it.
    platform::RunLoop::main().performAfterDelay(this, "checkViewController", kViewControllerCheckDelay, [weakSelf] {
        if (auto self = weakSelf.lock()) self->checkViewController();
    });
}

void AdMobAd::checkViewController() {
    auto wrapper = delegate();
    auto controller = wrapper ? wrapper->currentViewController() : nullptr;
    std::string version = platform::Device::currentDevice()->systemVersion();
    float systemVersion = platform::Value(version).floatValue();
    // The controller is validated only when the parsed system version is at least 3.0.
    if (systemVersion < 3.0f || AdMobModalHelper::isValidViewController(controller)) {
        finishCheckViewController();
        return;
    }
    platform::log("<AdMob> The AdMob SDK requires a valid view controller to be returned from currentViewController "
                  "(AdMobDelegateProtocol).  Cancelling ad request.");
    requestDidFail();
}

void AdMobAd::finishCheckViewController() {
    if (format_ == kAdMobFormatFullScreen) {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        double timeout = defaults->floatForKey(kAdMobInterstitialTimeoutKey);
        // A missing or non-positive stored timeout becomes 5 seconds and is written back, so the
        // next full-screen request reads 5.
        if (timeout <= 0) {
            timeout = kDefaultInterstitialTimeout;
            defaults->setFloatForKey(float(timeout), kAdMobInterstitialTimeoutKey);
        }
        timeoutInterval_ = timeout;
        if (timeout > 0) {
            std::weak_ptr<AdMobAd> weakSelf = weak_from_this();
            platform::RunLoop::main().performAfterDelay(this, "timeoutAd", timeout, [weakSelf] {
                if (auto self = weakSelf.lock()) self->timeoutAd();
            });
        }
    }
    AdMobLocalizer::sharedLocalizer()->downloadResourcesIfNecessary();
    loadBrowserIcons();
}

void AdMobAd::loadBrowserIcons() {
    auto cache = AdMobImageCache::sharedCache();
    std::vector<std::pair<std::shared_ptr<AdMobURLDownload>, std::string>> downloads;
    {
        std::lock_guard lock(mutex_);
        // Stops here if the request already failed between the check and this step.
        if (state_ != kCheckingViewController) return;
        state_ = kLoadingIcons;
    }
    // Each icon missing from the cache is fetched with its name as the identifier, and the finish
    // handler stores the image under that name.
    for (const auto& icon : AdMobBrowserController::browserIcons())
        if (!cache->imageIsInCache(icon))
            downloads.emplace_back(newDownload(icon, true),
                                   platform::format("%@%@%@.png", AdMobServers::staticURL(""), "/static/iphone/browser/", icon));
    if (!cache->imageIsInCache(kCloseIcon))
        downloads.emplace_back(newDownload(kCloseIcon, true),
                               platform::format("%@%@%@.png", AdMobServers::staticURL(""), "/static/iphone/img/", kCloseIcon));
    // With every icon cached, the road goes on at once, in this same call.
    if (downloads.empty()) {
        browserIconsDidFinishLoading();
        return;
    }
    // Every download is in the set before the first starts, so an early finisher never
    // finds the set empty while others are still to come.
    for (auto& [download, url] : downloads) startDownload(*download, url, std::nullopt, std::nullopt);
}

void AdMobAd::browserIconsDidFinishLoading() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != kLoadingIcons) return;
        state_ = kIconsReady;
    }
    // The request asks the host's delegate, which is only ever called on the main thread.
    std::weak_ptr<AdMobAd> weakSelf = weak_from_this();
    platform::RunLoop::main().post([weakSelf] {
        if (auto self = weakSelf.lock()) self->requestAdFromServer();
    });
}

void AdMobAd::requestAdFromServer() {
    auto wrapper = delegate();
    // The state is checked here and again under the lock before switching, because a failure can
    // change it while the query is being built.
    if (state() != kIconsReady || !wrapper) return;
    std::string query;
    try {
        query = AdMobURLDownload::queryStringFromDictionary(buildParamsWithLastClickInfo(true));
    } catch (const std::exception&) {
        query.clear();  // a request with an empty query still gets an answer (the server's default)
    }
    std::string url = platform::format("%@?%@", wrapper->adserverEndpoint(), query);
    {
        std::lock_guard lock(mutex_);
        if (state_ != kIconsReady) return;
        state_ = kRequesting;
    }
    // No identifier is needed: the reply is recognised by the kRequesting state.
    startDownload(*newDownload(std::nullopt, true), url, std::nullopt, std::nullopt);
}

void AdMobAd::requestDidSucceed() {
    {
        std::lock_guard lock(mutex_);
        // A late success after a failure, or a second success, is ignored.
        if (!requestIsRunning(state_)) return;
        state_ = kReady;
    }
    if (auto target = adDelegate()) target->adDidLoad(shared_from_this());
}

void AdMobAd::requestDidFail() {
    // The timeout is cancelled even when the state check below returns early.
    cancelInterstitialTimeout();
    {
        std::lock_guard lock(mutex_);
        if (!requestIsRunning(state_)) return;
        // Cancelled downloads leave the set, so their callbacks are ignored at the set lookup.
        cancelDownloadsLocked();
        state_ = kFailed;
    }
    if (auto target = adDelegate()) target->adDidFailToLoad(shared_from_this());
}

void AdMobAd::timeoutAd() {
    {
        std::lock_guard lock(mutex_);
        // Past the image stage the timeout has no effect. Before it, only the flag is set and the
        // state stays as it is.
        if (state_ > kLoadingImages) return;
        hasTimedOut_ = true;
    }
    platform::log("<AdMob> Ad request has timed out.");
    if (auto target = adDelegate()) target->adDidFailToLoad(shared_from_this());
}

void AdMobAd::cancelInterstitialTimeout() {
    // Drops only the timeout perform and leaves the ad's other pending calls in place.
    if (format_ == kAdMobFormatFullScreen) platform::RunLoop::main().cancelPerforms(this, "timeoutAd");
}
