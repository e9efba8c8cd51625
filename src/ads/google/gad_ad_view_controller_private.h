// GADAdViewControllerPrivate: the worker behind GADAdViewController. It validates requests,
// builds the request dictionary and its JSON, keeps the state of the current ad (kind,
// attributes, timings, refresh, the activity spinner) and talks to the delegate.
//
// Request kinds: 0 none yet, 1 AdSense, 2 AdSense audio, 3 DoubleClick (set by validation).
//
// Owned by its facade, which it holds weakly; the delegate of the ad web view. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/web_view.h"
#include "src/ads/google/gad_ad_view.h"
#include "src/ads/google/gad_ad_view_controller.h"
#include "src/ads/google/gad_cached_file.h"
#include "src/ads/google/gad_callbacks.h"
#include "src/ads/google/gad_website_view_controller.h"

// Request attribute keys.
inline constexpr const char* kGADAdSenseClientID = "client";
inline constexpr const char* kGADAdSenseCompanyName = "cn";
inline constexpr const char* kGADAdSenseAppName = "an";
inline constexpr const char* kGADAdSenseApplicationAppleID = "msid";
inline constexpr const char* kGADAdSenseAdType = "ad_type";
inline constexpr const char* kGADAdSenseAudioAdType = "audio";
inline constexpr const char* kGADDoubleClickKeyname = "k";
inline constexpr const char* kGADDoubleClickSizeProfile = "sp";
inline constexpr const char* kGADAdSenseBackgroundColor = "color_bg";
inline constexpr const char* kGADAdSenseIsTestAdRequest = "adtest";
inline constexpr const char* kGADAdSenseKeywords = "kw";
inline constexpr const char* kGADAdSenseChannelIDs = "channel";
inline constexpr const char* kGADAdSenseMediumFilter = "medium";
inline constexpr const char* kGADAdSenseExpandDirections = "xdir";

// The worker's timings (GADTimingManager categories), which the next request reports and
// clears. A click's timing carries the click's identifier under kGADClickStringKey; the
// user defaults keep, under the same key, the milliseconds from a click until its website
// view closed.
inline constexpr const char* kGADRequestTimingCategory = "request";
inline constexpr const char* kGADClickTimingCategory = "click";
inline constexpr const char* kGADClickStringKey = "click_str";

// A redirect or navigation to this address means the server had no ad for the request.
inline constexpr const char* kGADNoMatchingAdURL = "http://__no_matching_ad__";

enum GADRequestKind : int {
    kGADRequestNone = 0,
    kGADRequestAdSense = 1,
    kGADRequestAdSenseAudio = 2,
    kGADRequestDoubleClick = 3,
};

class GADAdViewControllerPrivate : public std::enable_shared_from_this<GADAdViewControllerPrivate>,
                                   public platform::WebViewDelegate,
                                   public GADCachedFileDelegate {
public:
    // Start-up: commonInit, activationInit, then the signals provider's gad_gig.
    static std::shared_ptr<GADAdViewControllerPrivate> initWithController(const std::shared_ptr<GADAdViewController>& controller);
    explicit GADAdViewControllerPrivate(std::weak_ptr<GADAdViewController> controller);
    ~GADAdViewControllerPrivate();
    GADAdViewControllerPrivate(const GADAdViewControllerPrivate&) = delete;
    GADAdViewControllerPrivate& operator=(const GADAdViewControllerPrivate&) = delete;

    // ---- The facade's operations
    void setAdSize(GADAdSize size) { adSize_ = size; }
    GADAdSize adSize() const { return adSize_; }
    void setDelegate(std::weak_ptr<GADAdViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<GADAdViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setAutoRefreshSeconds(int seconds);
    int autoRefreshSeconds() const { return autoRefreshSeconds_; }
    void loadGoogleAd(const platform::Value& attributes);
    void showLoadedGoogleAd();
    // Closes the website view (modally presented, or on the key window) and writes the time
    // since the click that opened it as the user default "click_str".
    void dismissWebsiteView();
    const platform::Value& currentRequest() const { return currentRequest_; }
    // Cancels every delayed message to the worker and the downloads in flight.
    void cancelPendingActions();

    // ---- The request (gad_ad_request.cpp)
    // Sets the kind; answers the validation error, or an unset error for a valid request.
    platform::Error isValidRequest(const platform::Value& attributes);
    static platform::Value applyDefaultAdSenseAttributes(const platform::Value& attributes);
    // The request dictionary (also kept as currentRequest()); reads and clears the stored
    // "request" and "click" timings.
    platform::Value buildRequestDictionary(const platform::Value& attributes);
    // What the page receives.
    platform::Value adjustedAttributesForJSON(const platform::Value& request);
    // "hl": the first preferred language as the ad server names it, if there is one.
    static std::optional<std::string> requestLanguage();

    // ---- State
    int adRequest() const { return adRequest_; }
    const platform::Value& adRequestAttributes() const { return adRequestAttributes_; }
    const platform::Value& pendingAdAttributes() const { return pendingAdAttributes_; }
    bool isTestAd() const { return isTestAd_; }
    bool applicationIsActive() const { return applicationIsActive_; }
    bool websiteViewIsOpen() const { return websiteViewIsOpen_; }
    const std::shared_ptr<platform::ActivityIndicatorView>& spinner() const { return spinner_; }
    std::shared_ptr<GADAdViewController> adViewController() const { return adViewController_.lock(); }
    // The ad web view: the facade's view.
    std::shared_ptr<GADAdView> webView() const;

    // ---- The ad page (gad_ad_page.cpp)
    // The request's script file, made and validated on first use (and validated again
    // while it has no content and no fetch runs; a file that is no text is deleted and
    // fetched afresh).
    std::shared_ptr<GADCachedFile> cachedJSFileFor(const platform::Value& attributes);
    // The script file a request's kind uses (audio ads have their own).
    std::shared_ptr<GADCachedFile>& scriptSlotFor(const platform::Value& attributes);
    std::string generateAdHTML(const platform::Value& attributes);
    void renderAd(const std::string& html);
    std::string validateAndFixHTML(const std::string& html) const;
    void loadAdURL(const platform::Value& userInfo);
    void refreshAd();
    const std::shared_ptr<GADCachedFile>& adContent() const { return adContent_; }
    // A load waits for its script file, or its page is on show and has neither succeeded
    // nor failed yet.
    bool isLoadingAd() const { return !pendingAdAttributes_.isNull() || awaitingOutcome_; }

    // ---- Links and clicks (gad_link_dispatch.cpp)
    // A click on the ad: the action model decides whether the system, the website view or
    // nobody opens the click URL (with "muid" and the click signal appended).
    void handleClick(platform::WebView& web, const platform::URL& url);
    // The ad preferences page with the encrypted device identifier and "hl", in the website
    // view without the browser button.
    void presentPreferenceManagerWithURL(const platform::URL& url);
    void modallyPresentURLInWebsiteView(const platform::URL& url, bool enableSafari);
    const std::shared_ptr<GADWebsiteViewController>& websiteViewController() const { return websiteViewController_; }
    double clickTime() const { return clickTime_; }
    // Writes the milliseconds since `clickTime` as the user default "click_str".
    static void storeTimeSinceClick(double clickTime);

    // ---- Web view and cached-file delegate
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& webView, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType type) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void webViewDidFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;
    void cachedFileDownloadDidEnd(GADCachedFile& file) override;
    void cachedFileDownloadDidFail(GADCachedFile& file, const platform::Error* error) override;
    std::optional<platform::Error> cachedFileShouldRedirectToURL(GADCachedFile& file, const platform::URL& url) override;

    // ---- Page messages and callbacks
    // A "resize" page message: expands or collapses the ad and tells the delegate which.
    void resizeAd(const platform::Value& userInfo);
    // A "callback" of the page (the dispatcher is made on first use).
    bool callMethodWithParams(const std::string& method, const platform::Value& params);
    void setPlayAudioAlwaysFails(bool on);
    const std::shared_ptr<GADCallbacks>& callbacks();

    // ---- Reports to the delegate (each sent only when the delegate implements it)
    void reportLoadFailed(const platform::Error& error);
    void reportLoadSucceeded(const platform::Value& results);

private:
    void commonInit();
    void activationInit();
    void showSpinner();
    void hideSpinner();
    void applyBackgroundColor(const platform::Value& color);
    void adjustAdSenseAttributesForJSON(platform::Value& attributes);
    void scheduleRefresh();
    void showTestWatermark(bool show);
    void reportFetchFailure(const platform::Error* error);

    std::weak_ptr<GADAdViewController> adViewController_;
    std::shared_ptr<GADWebsiteViewController> websiteViewController_;
    std::weak_ptr<GADAdViewControllerDelegate> delegate_;
    // Held weakly: the presenting screen owns the ad (through its strip), not the reverse.
    std::weak_ptr<platform::ViewController> modalViewController_;
    int adRequest_ = kGADRequestNone;
    platform::Value adRequestAttributes_;
    GADAdSize adSize_ = kGADAdSize320x50;
    platform::Value pendingAdAttributes_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    bool isTestAd_ = false;
    double clickTime_ = 0;
    platform::Value currentRequest_;
    int autoRefreshSeconds_ = 0;
    bool applicationIsActive_ = true;
    bool websiteViewIsOpen_ = false;
    bool playAudioAlwaysFails_ = false;
    std::shared_ptr<GADCallbacks> callbacks_;
    std::shared_ptr<GADCachedFile> cachedLoadMobileAdsJS_;
    std::shared_ptr<GADCachedFile> cachedShowAudioAdsJS_;
    std::shared_ptr<GADCachedFile> adContent_;
    platform::Value adContentRenderParameters_;
    std::optional<platform::URL> currentURL_;
    std::shared_ptr<platform::View> testWatermark_;
    // Set when the ad document is handed to the web view: its finish is the ad's success.
    bool secondStageLoading_ = false;
    // From rendering a page to the first success or failure reported after it.
    bool awaitingOutcome_ = false;
};
