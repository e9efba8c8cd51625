// The ad page road of the worker: the script file, the generated page, rendering, the ad
// document named by the page's "loadAdURL" message, and refresh. The page's navigations
// (messages, callbacks, clicks) are gad_link_dispatch.cpp.
#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/work_account.h"
#include "platform/net/stream_errors.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "src/ads/google/gad_double_click_body.h"
#include "src/ads/google/gad_notification_center.h"
#include "src/ads/google/gad_request_error.h"
#include "src/ads/google/gad_settings.h"
#include "src/ads/google/gad_timing_manager.h"
#include "src/ads/google/gad_utilities.h"

namespace {

// Floor for a positive refresh interval: setAutoRefreshSeconds raises a request of 60 seconds to
// 180, while 300 stays 300.
constexpr int kGADMinimumAutoRefreshSeconds = 180;
// cachedFileShouldRedirectToURL gives this code when a download is redirected to the
// no-matching-ad URL. reportFetchFailure turns it into kGADRequestErrorNoMatchingAd for
// DoubleClick requests.
constexpr long kURLErrorRedirectToNonExistentLocation = -1010;
// webViewDidFailLoadWithError ignores this code.
constexpr long kURLErrorCancelled = -999;
// In kGADErrorDomain, this code marks a redirect to a notification URL. cachedFileDownloadDidFail
// posts that notification and reports no failure.
constexpr long kGADErrorMessageRedirect = 8;
constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
// The delayed refresh is registered on the main run loop under this key. Every cancelPerforms with
// it drops the pending refresh.
constexpr const char* kRefreshSelector = "refreshAd";

std::string baseWithPath(const platform::Setting& setting, std::string_view path) {
    std::string base = platform::Settings::value(setting);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(path);
}

// Only http and https count; a URL with no scheme is rejected.
bool isWebURL(const platform::URL& url) {
    return url.scheme() && (*url.scheme() == "http" || *url.scheme() == "https");
}

}  // namespace

// Gives the audio slot only when the attributes carry an AdSense client ID and an ad type equal to
// the audio type. Every other request, DoubleClick included, shares the load-ads slot. The slot is
// returned by reference so callers can fill it and compare file identities against it.
std::shared_ptr<GADCachedFile>& GADAdViewControllerPrivate::scriptSlotFor(const platform::Value& attributes) {
    const platform::ValueString* type = attributes[kGADAdSenseAdType].stringIf();
    const bool audio = attributes.contains(kGADAdSenseClientID) && type && *type == kGADAdSenseAudioAdType;
    return audio ? cachedShowAudioAdsJS_ : cachedLoadMobileAdsJS_;
}

// Creates the slot's file on first use and makes sure a fetch is under way whenever usable content
// is missing. The file is returned whether or not its text has arrived, so callers test
// hasContent. It returns null only when the script URL cannot be built.
std::shared_ptr<GADCachedFile> GADAdViewControllerPrivate::cachedJSFileFor(const platform::Value& attributes) {
    auto& slot = scriptSlotFor(attributes);
    const bool audio = &slot == &cachedShowAudioAdsJS_;
    const bool made = !slot;
    if (made) {
        auto url = platform::URL::URLWithString(
            baseWithPath(kGoogleScriptBaseURLSetting, audio ? "/pagead/show_afoa_ads.js" : "/pagead/afma_load_ads.js"));
        if (!url) return nullptr;
        // The worker is the file's delegate, so this download ends in cachedFileDownloadDidEnd or
        // cachedFileDownloadDidFail. shared_from_this requires the worker to be owned by a
        // shared_ptr.
        slot = GADCachedFile::initWithDelegateURL(platform::pointerCast<GADCachedFileDelegate>(shared_from_this()), *url);
    }
    if (slot->hasContent() && !slot->content()) {
        // A damaged file (not text) would leave the page without its script: it is dropped
        // and fetched afresh, and the load waits for it as for a first download.
        slot->invalidate();
        slot->validate();
    } else if (made || (!slot->hasContent() && !slot->isFetching())) {
        // A first download that failed is tried again, or the load would wait for ever.
        slot->validate();
    }
    return slot;
}

// The page has two parts: a script that assigns the request JSON to a global variable, then the
// cached script text inline. If that text is not there yet, the second script tag stays empty.
// buildRequestDictionary also stores currentRequest_, and adjustedAttributesForJSON sets
// isTestAd_, which the watermark step then reads.
std::string GADAdViewControllerPrivate::generateAdHTML(const platform::Value& attributes) {
    platform::Value request = buildRequestDictionary(attributes);
    std::string json = GADUtilities::dictionaryAsJSON(adjustedAttributesForJSON(request));
    // Audio requests name the variable that the audio script reads.
    const char* variable = adRequest_ == kGADRequestAdSenseAudio ? "window.googleAfoaRequest" : "window.google_afma_request";
    std::string page = platform::format("<html><body><script type='text/javascript'>%@ = %@", variable, json);
    page += ";</script><script type='text/javascript'>";
    if (auto script = cachedJSFileFor(attributes))
        if (auto text = script->content()) page += *text;
    page += "</script></body></html>";
    // Shown for test ads of every kind except DoubleClick, using the isTestAd_ value just set
    // while building the JSON.
    showTestWatermark(isTestAd_ && adRequest_ != kGADRequestDoubleClick);
    return page;
}

// Hiding, or having no web view, removes and forgets the watermark, so the next show builds a new
// one at the current adSize_. Otherwise the watermark is added once and raised above the page on
// each call.
void GADAdViewControllerPrivate::showTestWatermark(bool show) {
    auto view = webView();
    if (!show || !view) {
        if (testWatermark_) testWatermark_->removeFromSuperview();
        testWatermark_.reset();
        return;
    }
    if (!testWatermark_) {
        testWatermark_ = GADUtilities::watermarkView({0, 0, double(adSize_.width), double(adSize_.height)});
        view->addSubview(testWatermark_);
    }
    view->bringSubviewToFront(testWatermark_);
}

// Older request timings are dropped and a new one started, so the newest timing measures this
// render. webViewDidFinishLoad ends it, and the next buildRequestDictionary reports it as "prl".
void GADAdViewControllerPrivate::renderAd(const std::string& html) {
    auto timings = GADTimingManager::sharedManager();
    timings->removeAllTimingsForCategory(kGADRequestTimingCategory);
    timings->managedTimingForCategory(kGADRequestTimingCategory)->start();

    // While the application is inactive the load fails before anything is loaded. Audio requests
    // are the exception and go ahead.
    if (!applicationIsActive_ && adRequest_ != kGADRequestAdSenseAudio) {
        reportLoadFailed(GADRequestError::errorWithCodeRequest(kGADRequestErrorApplicationInactive, adRequestAttributes_));
        return;
    }
    // The pending refresh is cancelled here and scheduled again at the end, so the interval counts
    // from this render.
    platform::RunLoop::main().cancelPerforms(this, kRefreshSelector);
    // This is the first stage: the generated page, which later sends loadAdURL.
    // secondStageLoading_ becomes true only when the ad document arrives, so this page finishing
    // reports nothing.
    secondStageLoading_ = false;
    awaitingOutcome_ = true;
    if (auto view = webView())
        view->loadHTMLStringBaseURL(html, platform::URL::URLWithString(platform::Settings::value(kGoogleAdBaseURLSetting)));
    scheduleRefresh();
}

// Only DoubleClick documents are rewritten, using the "style" entry of the loadAdURL message.
// Every other document passes through unchanged.
std::string GADAdViewControllerPrivate::validateAndFixHTML(const std::string& html) const {
    if (adRequest_ != kGADRequestDoubleClick) return html;
    return fixDoubleClickBody(html, adContentRenderParameters_["style"].stringValue());
}

// The message dictionary is kept as the render parameters, and its "src" is fetched as the ad
// document. A missing or non-web "src" hides the spinner and fails the load as an invalid request.
void GADAdViewControllerPrivate::loadAdURL(const platform::Value& userInfo) {
    adContentRenderParameters_ = userInfo;
    auto url = platform::URL::URLWithString(userInfo["src"].stringValue());
    if (!url || !isWebURL(*url)) {
        hideSpinner();
        reportLoadFailed(GADRequestError::errorWithCodeRequest(kGADRequestErrorInvalidRequest, adRequestAttributes_));
        return;
    }
    currentURL_ = *url;
    // An earlier ad document download is cancelled before its replacement is made, so only the
    // newest one matches adContent_ in the callbacks.
    if (adContent_) adContent_->cancel();
    adContent_ = GADCachedFile::initWithDelegateURL(platform::pointerCast<GADCachedFileDelegate>(shared_from_this()), *url);
    adContent_->validate();
}

// An error returned here stops the redirected download. A prefix match on the no-matching-ad URL
// gives the URL-domain error. A notification URL gives the message-redirect error, which keeps the
// full URL for cachedFileDownloadDidFail. Any other redirect is followed.
std::optional<platform::Error> GADAdViewControllerPrivate::cachedFileShouldRedirectToURL(GADCachedFile&, const platform::URL& url) {
    if (platform::hasPrefix(url.absoluteString(), kGADNoMatchingAdURL))
        return platform::Error(kURLErrorDomain, kURLErrorRedirectToNonExistentLocation,
                               platform::Value::dictionary({{"url", kGADNoMatchingAdURL}}));
    if (GADNotificationCenter::isNotificationURL(url))
        return platform::Error(kGADErrorDomain, kGADErrorMessageRedirect, platform::Value::dictionary({{"url", url.absoluteString()}}));
    return std::nullopt;
}

// Two kinds of download end here. For the ad document, the page is loaded with the file's source
// URL as its base and the second stage begins. For the script a pending load waits for,
// loadGoogleAd resumes with the saved attributes. Any other ending is ignored.
void GADAdViewControllerPrivate::cachedFileDownloadDidEnd(GADCachedFile& file) {
    if (adContent_ && &file == adContent_.get()) {
        auto html = file.content();
        secondStageLoading_ = true;
        // A document with no content loads as an empty page.
        if (auto view = webView()) view->loadHTMLStringBaseURL(validateAndFixHTML(html.value_or("")), file.sourceURL());
        return;
    }
    if (pendingAdAttributes_.isNull()) return;
    if (&file == scriptSlotFor(pendingAdAttributes_).get() && !file.content()) {
        // The fetched script is no text either (or a 304 confirmed a file that is gone):
        // the load fails as a failed fetch does, rather than fetch again without end.
        file.invalidate();
        cachedFileDownloadDidFail(file, nullptr);
        return;
    }
    // The pending attributes are cleared before loadGoogleAd runs, because that call stores fresh
    // pending attributes if the script is still missing.
    platform::Value pending = std::move(pendingAdAttributes_);
    pendingAdAttributes_ = platform::Value();
    loadGoogleAd(pending);
}

void GADAdViewControllerPrivate::cachedFileDownloadDidFail(GADCachedFile& file, const platform::Error* error) {
    // A notification redirect is posted to the controller as a notification. Nothing is reported
    // as failed.
    if (error && error->domain == kGADErrorDomain && error->code == kGADErrorMessageRedirect) {
        if (auto url = platform::URL::URLWithString(error->userInfo["url"].stringValue());
            url && GADNotificationCenter::isNotificationURL(*url))
            GADNotificationCenter::postNotificationFromURLObject(*url, adViewController_.lock());
        return;
    }
    // A failure is reported only while a load waits for a script or when the file is the current
    // ad document; a stale download fails silently. Clearing the pending attributes afterwards
    // keeps a later script download from resuming this load.
    if (pendingAdAttributes_.isNull() && !(adContent_ && &file == adContent_.get())) return;
    reportFetchFailure(error);
    pendingAdAttributes_ = platform::Value();
}

// A DoubleClick redirect to the no-matching-ad URL becomes kGADRequestErrorNoMatchingAd. A call
// with no error, as from the damaged-script path, becomes kGADRequestErrorInvalidRequest. Any
// other error is reported as it stands.
void GADAdViewControllerPrivate::reportFetchFailure(const platform::Error* error) {
    hideSpinner();
    if (adRequest_ == kGADRequestDoubleClick && error && error->domain == kURLErrorDomain &&
        error->code == kURLErrorRedirectToNonExistentLocation)
        reportLoadFailed(GADRequestError::errorWithCodeRequest(kGADRequestErrorNoMatchingAd, adRequestAttributes_));
    else if (!error)
        reportLoadFailed(GADRequestError::errorWithCodeRequest(kGADRequestErrorInvalidRequest, adRequestAttributes_));
    else
        reportLoadFailed(*error);
}

// Only the finish of the second stage counts. adContent_ is moved out and its delegate cleared so
// the file cannot call back after success. Then the success is reported and the newest request
// timing is ended.
void GADAdViewControllerPrivate::webViewDidFinishLoad(platform::WebView& web) {
    if (!secondStageLoading_ || !adContent_) return;
    secondStageLoading_ = false;
    auto content = std::move(adContent_);
    content->invalidate();
    content->setDelegate({});
    hideSpinner();
    platform::Value results = platform::Value::dictionary();
    if (adRequest_ == kGADRequestDoubleClick)
        if (auto view = webView(); view && !view->html().empty()) results.set("html", view->html());
    reportLoadSucceeded(results);
    if (auto timing = GADTimingManager::sharedManager()->newestTimingForCategory(kGADRequestTimingCategory)) timing->end();
}

void GADAdViewControllerPrivate::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    // The worker's own stop or re-render cancels the load in progress; that is no failure.
    if (error.code == kURLErrorCancelled) return;
    hideSpinner();
    reportLoadFailed(error);
}

// An unchanged value returns early, so a running timer is not restarted. Positive values are
// raised to at least 180; zero or a negative value turns refresh off and cancels the pending
// refresh.
void GADAdViewControllerPrivate::setAutoRefreshSeconds(int seconds) {
    if (seconds == autoRefreshSeconds_) return;
    platform::RunLoop::main().cancelPerforms(this, kRefreshSelector);
    if (seconds > 0) {
        autoRefreshSeconds_ = std::max(seconds, kGADMinimumAutoRefreshSeconds);
        scheduleRefresh();
    } else {
        autoRefreshSeconds_ = 0;
    }
}

void GADAdViewControllerPrivate::scheduleRefresh() {
    // One pending refresh at most: a render schedules one and the refresh after it again.
    platform::RunLoop::main().cancelPerforms(this, kRefreshSelector);
    if (autoRefreshSeconds_ == 0) return;
    // The delayed block holds only a weak pointer, so a worker that has been released is never
    // refreshed.
    std::weak_ptr<GADAdViewControllerPrivate> weak = weak_from_this();
    // The refresh is the application's own schedule, whatever page's work set it.
    platform::WorkAccount::Scope applicationsOwn(nullptr);
    platform::RunLoop::main().performAfterDelay(this, kRefreshSelector, autoRefreshSeconds_, [weak] {
        if (auto self = weak.lock()) self->refreshAd();
    });
}

// Renders again from the last request dictionary with "ar" set to the interval, for example "180".
// This is skipped when the ad is expanded, the website view is open, or no request has been built
// yet. The next refresh is scheduled in every case.
void GADAdViewControllerPrivate::refreshAd() {
    auto view = webView();
    if (view && !view->isAdExpanded() && !websiteViewIsOpen_ && currentRequest_.isDictionary()) {
        platform::Value request = currentRequest_;
        request.set("ar", platform::format("%u", unsigned(autoRefreshSeconds_)));
        renderAd(generateAdHTML(request));
    }
    // After a render this schedules a second time, but scheduleRefresh cancels first, so one
    // refresh stays pending.
    scheduleRefresh();
}
