// AdMobOpener: what a tap on an AdMob ad does. It holds the ad's click description (an
// action, target URLs, tracking URLs, the landing page's title), fires the tracking
// requests when it opens, and then runs the action.
//
// An opener comes complete with an ad reply (its "o" dictionary), or is made plain by the
// ad with only an action and a title and completed from the click reply by the banner's
// controller (setURL, setAcquisitionURL, setContactInfo) before it opens.
//
//   auto opener = AdMobOpener::initWithDictionaryPublisherDelegate(reply["o"], wrapper);
//   if (opener) opener->open();
//
// Actions that leave the application (a store, a map, another application) open their
// URL through the application once no opener download is in flight in the process, so a
// click's tracking requests go out first. A phone call goes through the click-to-call
// alert. Actions that present a landing page stop where the page would be made.
//
// Main thread only; an opener keeps itself alive while its downloads run.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"
#include "platform/foundation/settings.h"
#include "platform/ui/geometry.h"
#include "platform/ui/page_holdings.h"

// The store's four web hosts (comma-separated) and the affiliate-link service's host.
inline constexpr platform::Setting kAdMobStoreHostsSetting{
    "admob_store_hosts", "itunes.store.example,phobos.store.example,store.example,www.store.example"};
inline constexpr platform::Setting kAdMobAffiliateHostSetting{"admob_affiliate_host", "click.affiliate.example"};

namespace platform {
class Image;
class ReaderActivation;
class URL;
}
class AdMobAnalyticsData;
class AdMobModalViewController;
class AdMobURLDownload;
class AdMobWebViewController;
class AdMobDelegateWrapper;
class AdMobInterstitialAdInternal;
class AdMobView;

// The action codes of a click.
enum AdMobAction : int {
    kAdMobActionNone = 0,
    kAdMobActionURL = 1,
    kAdMobActionScreen = 2,
    kAdMobActionCanvas = 3,
    kAdMobActionCall = 4,
    kAdMobActionContact = 5,
    kAdMobActionApp = 6,
    kAdMobActionITunes = 7,
    kAdMobActionNoWord = 8,
    kAdMobActionMap = 9,
    kAdMobActionVideo = 10,
    kAdMobActionMovie = 11,
    kAdMobActionAudio = 12,
};

class AdMobOpener : public std::enable_shared_from_this<AdMobOpener> {
public:
    static std::shared_ptr<AdMobOpener> create();
    // Landing pages are left without the host's delegate once their opener goes.
    ~AdMobOpener();
    // Null when the dictionary gives no known action or no target URL.
    static std::shared_ptr<AdMobOpener> initWithDictionaryPublisherDelegate(const platform::Value& dictionary,
                                                                            std::weak_ptr<AdMobDelegateWrapper> delegate);
    // The click dictionary as JSON text; the opener is returned even when the text gives no
    // usable click (it then opens nothing).
    static std::shared_ptr<AdMobOpener> initWithJSONPublisherDelegate(const platform::Data& json,
                                                                      std::weak_ptr<AdMobDelegateWrapper> delegate);
    // True when the dictionary gives a known action and at least one of "u" or "ua".
    bool populateWithDictionaryPublisherDelegate(const platform::Value& dictionary,
                                                 std::weak_ptr<AdMobDelegateWrapper> delegate);

    // The action word's code (exact, case-sensitive); none for a missing or unknown word.
    static int actionFromString(const std::optional<std::string>& word);
    // A tracking request whose result is not looked at (cache ignored).
    static void fireAccountingURL(const std::optional<std::string>& url);
    static void fireAccountingURLPostBodyContentType(const std::optional<std::string>& url,
                                                     std::optional<platform::Data> body,
                                                     std::optional<std::string> contentType);

    // Fires the click-accounting and the external tracking URL (each once), then the action.
    // Nothing without a target URL.
    void open();

    // ---- Leaving the application
    // A store link (its host a store host or the affiliate host, or scheme "itms").
    static bool isITunesURL(const std::string& url);
    static bool isITunesURL(const platform::URL& url);
    // Whether a store link may redirect (its host is not one of the store's own).
    static bool iTunesURLMightHaveRedirects(const std::string& url);
    void launchStoreOrApplication();
    void launchStore();
    // Makes the targets the pending launch list and opens it when no download is in flight.
    void launchApplication();
    void openNewApplicationIfSupposedTo();
    // Makes `url` the target and leaves for it (through the store when it is a store link).
    void launchNewApplicationDelegate(std::string url, std::weak_ptr<AdMobDelegateWrapper> delegate);

    // ---- Landing pages
    // The in-app browser on the first URL.
    void displayBrowser();
    // Makes `url` the target, then shows it in the in-app browser.
    void displayBrowserDelegate(std::string url, std::weak_ptr<AdMobDelegateWrapper> delegate);
    // Makes the full-screen web page and starts its load (replacing one made before).
    void createFullScreenBrowser();
    // Shows the full-screen web page, made now unless "pf" made it already.
    void displayFullScreenBrowser();
    void displayCanvas();
    // Every landing page this opener made.
    const std::vector<std::shared_ptr<AdMobModalViewController>>& controllers() const { return controllers_; }
    const std::shared_ptr<AdMobWebViewController>& webViewController() const { return webViewController_; }

    // ---- The phone call
    // Calls the first URL through the click-to-call alert, asking first when `prompt`.
    void call();
    // Asks first on every system but 3.0, then calls.
    void callWithBestGuessForWhetherToPrompt();
    // Opener downloads in flight in the whole process.
    static int activeDownloadCount();

    // ---- The video page's image assets (admob_opener_assets.cpp)
    // Fetches the images of "$" (from the image cache when an entry asks for caching and
    // the cache has it), then shows the video page: at once when nothing had to be
    // downloaded, else when the last download ends (a failed one leaves its image out).
    // What a page's message asks for is the page's (platform/ui/page_holdings.h): a few
    // downloads at once, the rest waiting in turn, and past the page's bounds an image is
    // left out or not cached; the same bounds hold an opener on no page's work. When the
    // page is stopped or goes, the downloads stop and the video page does not show.
    void loadVideoPlayer();
    // Cancels every download of this opener (a launch waiting for them goes) and gives up
    // the video page still waiting for its assets.
    void stopDownloads();
    // One asset: skipped without a URL; `cacheResult`: read from and kept in the image cache
    // under `identifier` (a name the cache refuses is fetched and used, never cached);
    // `stretchable`: stretchable between caps at the middle.
    void addImageDownloadWithIdentifierCacheResultMakeImageStretchable(const std::optional<std::string>& url,
                                                                       const std::string& identifier, bool cacheResult,
                                                                       bool stretchable);
    bool loadingAssets() const { return loadingAssets_; }
    const std::map<std::string, std::shared_ptr<platform::Image>>& assets() const { return assets_; }
    // The video page, once its assets are in (admob_opener_video.cpp): the page playing now
    // stops for it; it is presented, or prepared for the interstitial this opener serves.
    void displayVideoPlayer();
    int videoPlayerDisplayCount() const { return videoPlayerDisplayCount_; }
    // Makes `url` the target and plays it in the video page with the player's controls, in
    // landscape.
    void displayMovieDelegate(std::string url, std::weak_ptr<AdMobDelegateWrapper> delegate);

    // ---- Interstitials
    // The opener serves `interstitial` (held weakly: the interstitial owns the ad that owns
    // this opener): it prepares the full-screen web page (medium 3) or the video page, and
    // the page tells the interstitial when it is ready.
    void setInterstitialAd(const std::shared_ptr<AdMobInterstitialAdInternal>& interstitial);
    std::shared_ptr<AdMobInterstitialAdInternal> interstitialAd() const { return interstitialAd_.lock(); }
    // Presents the prepared page with `delegate` (once).
    void displayInterstitial(std::weak_ptr<AdMobDelegateWrapper> delegate);
    const std::shared_ptr<AdMobModalViewController>& interstitialViewController() const { return interstitialViewController_; }

    int action() const { return action_; }
    void setAction(int action) { action_ = action; }
    // Whether open() leaves the application (a store, a map, a call, another application).
    bool actionLeavesApplication() const;
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    // Also the delegate of every landing page made.
    void setPublisherDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate);
    const std::vector<std::string>& urlArray() const { return urlArray_; }
    // Replaces the targets with the one URL (none clears them).
    void setURL(std::optional<std::string> url);
    const std::optional<std::string>& accountingURL() const { return accountingURL_; }
    void setAccountingURL(std::optional<std::string> url) { accountingURL_ = std::move(url); }
    void setAccountingURLPostBody(std::optional<platform::Data> body) { accountingURLPostBody_ = std::move(body); }
    const std::optional<std::string>& thirdPartyTrackingURL() const { return thirdPartyTrackingURL_; }
    const std::optional<std::string>& acquisitionURL() const { return acquisitionURL_; }
    void setAcquisitionURL(std::optional<std::string> url) { acquisitionURL_ = std::move(url); }
    const platform::Value& contactInfo() const { return contactInfo_; }
    void setContactInfo(platform::Value contact) { contactInfo_ = std::move(contact); }
    int animation() const { return animation_; }
    void setOpenAnimationFromAd(int animation, std::weak_ptr<AdMobView> adView);
    const platform::Value& openParameters() const { return openParameters_; }
    // 0 portrait only, 1 landscape only, 2 any.
    int allowedOrientations() const { return allowedOrientations_; }
    // The video page's control mode.
    int movieControls() const { return movieControls_; }
    bool prompt() const { return prompt_; }
    void setPrompt(bool prompt) { prompt_ = prompt; }
    bool transparentBackground() const { return transparentBackground_; }
    // 0 full screen, 1 page sheet, 2 form sheet, 3 current context.
    int modalPresentationStyle() const { return modalPresentationStyle_; }
    platform::Size formSheetModalSize() const { return formSheetModalSize_; }
    platform::Size contentSize() const { return contentSize_; }
    platform::Point closeButtonOrigin() const { return closeButtonOrigin_; }
    const std::shared_ptr<AdMobAnalyticsData>& analytics() const { return analytics_; }
    // "<AdMobOpener: action=%i (%@) url=%@ openParameters=%@>"
    std::string description() const;

private:
    AdMobOpener() = default;
    void presentPage(const std::shared_ptr<AdMobModalViewController>& page);
    // `holding`: the page's holding that stands for the download, let go when it ends.
    void addDownload(const std::string& url, std::optional<std::string> identifier, std::optional<platform::Data> body,
                     std::optional<std::string> contentType, unsigned cachePolicy,
                     platform::Value userInfo = platform::Value(),
                     std::shared_ptr<platform::PageHoldings::Holding> holding = nullptr);
    // The holdings the video page's downloads and cached images count against: those of the
    // page whose work asked first, else this opener's own.
    const std::shared_ptr<platform::PageHoldings>& assetHoldings();
    void downloadDidSucceed(AdMobURLDownload& download);
    // An asset download has ended (well or not); the page shows after the last one.
    void assetDownloadDidFinish(AdMobURLDownload& download);

    std::weak_ptr<AdMobDelegateWrapper> publisherDelegate_;
    platform::Value openParameters_;
    int action_ = kAdMobActionNone;
    std::vector<std::string> urlArray_;
    std::shared_ptr<platform::ReaderActivation> activation_;  // of the tap that launched a store link
    int animation_ = 2;
    std::weak_ptr<AdMobView> animationFromAdView_;
    std::optional<std::string> accountingURL_;
    std::optional<platform::Data> accountingURLPostBody_;
    std::optional<std::string> thirdPartyTrackingURL_;
    std::optional<std::string> acquisitionURL_;
    platform::Value contactInfo_;
    std::optional<std::string> title_;
    int allowedOrientations_ = 2;
    bool prompt_ = false;
    bool transparentBackground_ = false;
    int modalPresentationStyle_ = 0;
    platform::Size formSheetModalSize_;
    platform::Size contentSize_;
    platform::Point closeButtonOrigin_;
    std::shared_ptr<AdMobAnalyticsData> analytics_;
    struct ActiveDownload {
        std::shared_ptr<AdMobURLDownload> download;
        std::shared_ptr<platform::PageHoldings::Holding> holding;
    };
    std::vector<ActiveDownload> activeDownloads_;
    std::shared_ptr<platform::PageHoldings> assetHoldings_;
    int assetsAwaited_ = 0;  // asset downloads under way or waiting
    int assetsLeftOut_ = 0;  // by the bounds, in the last loadVideoPlayer
    bool loadingAssets_ = false;
    bool startingAssetDownloads_ = false;
    std::map<std::string, std::shared_ptr<platform::Image>> assets_;
    int videoPlayerDisplayCount_ = 0;
    std::shared_ptr<AdMobWebViewController> webViewController_;
    std::vector<std::shared_ptr<AdMobModalViewController>> controllers_;
    std::weak_ptr<AdMobInterstitialAdInternal> interstitialAd_;
    std::shared_ptr<AdMobModalViewController> interstitialViewController_;
    int movieControls_ = 2;
    int movieScalingMode_ = 1;
};
