// MedialetsAdView: the one object a host places in its layout to show Medialets ads. The
// host gives it a slot (a type or a size, a name, targeting and block keywords); the view
// asks the ad server for the next qualified cached ad of that slot, makes the controller
// class the ad names and shows it. When no ad qualifies it waits for the next
// "MMNewAdDidDownloadNotification" and tries again. It reports full-screen states to its
// delegate, fills the URL macros of ad pages, and can place an ad inside a host web page
// when that page follows a "medialets:launchAd" link.
//
//   auto adView = std::make_shared<MedialetsAdView>(frame);   // the plain frame initialiser
//   adView->prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsLoadNow(2, "iphone_news", {}, {}, true);
//   adView->setDelegate(host);
//   container->addSubview(adView);
//
// create() is the view's own initialiser (clear, not opaque, redrawn on resize); the frame
// constructor keeps the platform's defaults. The view owns its controller (adVC) and holds
// its delegate weakly. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/ui/view.h"
#include "platform/ui/web_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_delegate.h"
#include "src/ads/medialets/ads/mm_ad_network_promo_slider.h"

class MMCachedAd;
struct MMCachedCloseButton;
class MedialetsAdServer;
class MedialetsAdViewController;
struct MedialetsAdSlot;

class MedialetsAdView : public platform::View, public MMAdNetworkPromoSliderDelegate {
public:
    // initWithFrame: of the platform view: no set-up of the view's own.
    explicit MedialetsAdView(platform::Rect frame = {});
    // init: the platform's initialiser, then commonInit.
    static std::shared_ptr<MedialetsAdView> create();
    ~MedialetsAdView() override;
    void commonInit();

    // ---- Slot and state
    platform::Size adSlotSize() const { return adSlotSize_; }
    void setAdSlotSize(platform::Size size) { adSlotSize_ = size; }
    int adSlotType() const { return adSlotType_; }
    // Set once: ignored while a type is set or for 0. Resizes the view to the type's frame.
    void setAdSlotType(int slotType);
    const std::optional<std::string>& adSlotKey() const { return adSlotKey_; }
    void setAdSlotKey(std::optional<std::string> key) { adSlotKey_ = std::move(key); }
    const platform::Value& adSlotKeywords() const { return adSlotKeywords_; }
    void setAdSlotKeywords(platform::Value keywords) { adSlotKeywords_ = std::move(keywords); }
    const platform::Value& adBlockKeywords() const { return adBlockKeywords_; }
    void setAdBlockKeywords(platform::Value keywords) { adBlockKeywords_ = std::move(keywords); }
    const platform::Value& adKeyValuePairs() const { return adKeyValuePairs_; }
    void setAdKeyValuePairs(platform::Value pairs) { adKeyValuePairs_ = std::move(pairs); }
    const std::shared_ptr<MedialetsAdViewController>& adVC() const { return adVC_; }
    // The old controller is detached and unloaded; a new one holding an ad is loaded.
    void setAdVC(std::shared_ptr<MedialetsAdViewController> controller);
    std::shared_ptr<MedialetsAdViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MedialetsAdViewDelegate> delegate) { delegate_ = std::move(delegate); }
    bool adIsCurrentlyLoaded() const { return adIsCurrentlyLoaded_; }
    int blockers() const { return blockers_; }
    // The page of an ad shown inside a host web view; the web view holds it (the page holds
    // this view, so holding it here too would keep both alive).
    std::shared_ptr<platform::View> webPageView() const { return webPageView_.lock(); }
    void setWebPageView(const std::shared_ptr<platform::View>& view) { webPageView_ = view; }
    // The slot as the ad server reads it.
    MedialetsAdSlot slot() const;

    // ---- Preparation: true when an ad was installed (or, with loadNow false, qualifies)
    bool prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsLoadNow(int slotType, const std::optional<std::string>& slotName,
                                                                   const platform::Value& keywords,
                                                                   const platform::Value& blockKeywords, bool loadNow);
    bool prepareWithSlotTypeSlotNameKeywordsAndBlockKeywordsKeyValuePairsLoadNow(
        int slotType, const std::optional<std::string>& slotName, const platform::Value& keywords,
        const platform::Value& blockKeywords, const platform::Value& keyValuePairs, bool loadNow);
    bool prepareWithSlotSizeSlotNameKeywordsAndBlockKeywordsLoadNow(platform::Size slotSize,
                                                                   const std::optional<std::string>& slotName,
                                                                   const platform::Value& keywords,
                                                                   const platform::Value& blockKeywords, bool loadNow);
    bool prepareWithSlotSizeSlotNameKeywordsAndBlockKeywordsKeyValuePairsLoadNow(
        platform::Size slotSize, const std::optional<std::string>& slotName, const platform::Value& keywords,
        const platform::Value& blockKeywords, const platform::Value& keyValuePairs, bool loadNow);
    // A given ad for a named slot: refused unless its size is the view's and it qualifies.
    bool prepareWithadIDAdID(const std::string& slotName, const std::string& adID);
    bool prepareWithadIDAdIDKeyValuePairs(const std::string& slotName, const std::string& adID,
                                          const platform::Value& keyValuePairs);
    // A given ad into the slot registered for a host web view.
    bool populateWithadIDAdID(const std::shared_ptr<platform::WebView>& webView, const std::string& adID);
    bool populateWithadIDAdIDKeyValuePairs(const std::shared_ptr<platform::WebView>& webView, const std::string& adID,
                                           const platform::Value& keyValuePairs);
    bool populateWithadID1AdIDKeyValuePairs(const std::shared_ptr<platform::WebView>& webView, const std::string& adID,
                                            const platform::Value& keyValuePairs);
    bool prepareWithadIDInternalAdID(const std::string& slotName, const std::string& adID);

    // ---- Loading
    bool loadAd();
    bool loadAdIfNeeded();
    bool loadAdWithIDParentID(const std::optional<std::string>& adID, const std::optional<std::string>& parentID);
    // The next ad of the slot that has a controller class; creates no controller.
    std::shared_ptr<MMCachedAd> nextQualifiedAd();
    // Waits for the next downloaded ad (any sender; observed once).
    void watchForAd();
    bool isWatchingForAd() const { return watchingForAd_; }
    void newAdDidDownload();
    // The deferred road: an empty controller loads the ad when the view first shows.
    void initializeAdView();
    // The end of both prepare forms: load now or make the view ready, then count the slot's
    // forecast with the given type and size.
    bool loadPreparedSlot(bool loadNow, const std::optional<std::string>& slotName, int forecastSlotType,
                          platform::Size forecastSlotSize);
    void loadAdView();
    void unloadAdView();

    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& rect) override;
    // The main screen's size for the status bar's orientation.
    static platform::Size contentViewSizeForCurrentOrientation();

    // ---- Commands from ads and controllers
    void expandAd();
    void dismissAd();
    void dismissWebViewAd();
    void adViewDismissEmbeddedBrowser();
    // The page's answer to the script, as JSON text (a thrown error's JSON when it throws).
    std::string runJSInWebView(const std::string& script, platform::WebView& webView);
    // The click-through relay: closes a shown interstitial and opens the in-ad browser on
    // the URL (through the promo slider's display); no: the controller reports the click.
    bool adVCClickedThroughToNavigationType(MedialetsAdViewController& controller, const std::string& url,
                                            int navigationType);
    void promoDidDisplay(MMAdNetworkPromoSlider& slider) override;
    const std::shared_ptr<MMAdNetworkPromoSlider>& promoSlider() const { return promoSlider_; }

    // ---- Display (medialets_ad_view_display.cpp)
    // The installed ad as a full-screen page over the first window (slot types 5, 6 and
    // large-screen ads; type 7 plays the movie); any other ad is refused with a log line.
    void displayInterstitial();
    // The installed ad on a fixed 320 by 480 page that slides in.
    void displayNonInterstitial();
    // The view at (x, y) with its slot type's frame size; refused for interstitial types.
    void placeAdOnPageAdWidth(int y, int x);
    // Shows the ad in a host web view, on a page of the web view's size.
    void displayWebViewAd(const std::shared_ptr<platform::WebView>& webView);
    // The close buttons' action.
    void dismissInterstitial();
    void dismissInterstitialAnimated(bool animated);
    void dismissTimerCallback() { dismissInterstitialAnimated(true); }
    void displayInterstitialAnimationDidStop();
    void dismissInterstitialAnimationDidStop();
    // The full-screen page of the interstitial on show (one in the process), and whether the
    // status bar was hidden before it.
    static std::shared_ptr<platform::View> interstitialPageView();
    static bool appStatusBarHidden();

    // ---- Close buttons (medialets_ad_view_close_buttons.cpp)
    // The built-in button in the page's lower right corner (lower left, turned, for type 6).
    void placeCloseButtonInView(platform::View& page);
    // The cached skin of that name: an image button and its hit button.
    void placeCustomCloseButtonInView(platform::View& page, const std::string& closeButtonName, bool landscape);
    // Corner geometry of a skin on the main screen (the height and width are not used).
    static platform::Rect horizonalLeftPlaceCustomCloseButtonInCornerBigHeightBigWidth(const MMCachedCloseButton& skin,
                                                                                      double bigHeight, double bigWidth);
    static platform::Rect horizonalRightPlaceCustomCloseButtonInCornerBigHeightBigWidth(const MMCachedCloseButton& skin,
                                                                                       double bigHeight, double bigWidth);
    static platform::Rect verticalPlaceCustomCloseButtonInCornerBigHeightBigWidth(const MMCachedCloseButton& skin,
                                                                                 double bigHeight, double bigWidth);
    // The delegate's adViewCustomInteractionInterrogator answer; yes when not implemented.
    bool willStartLoadWithRequestNavigationTypeBasePath(platform::WebView& webView, const platform::URLRequest& request,
                                                        platform::WebViewNavigationType navigationType,
                                                        const std::string& basePath);
    // For a host web view's delegate: true when the link was a "medialets:launchAd" link
    // (the ad or its "alternate" HTML is then shown in the web view).
    bool adInterrogatorInWebViewNavigationType(const platform::URLRequest& request,
                                               const std::shared_ptr<platform::WebView>& webView,
                                               platform::WebViewNavigationType navigationType);
    static platform::Value argumentsFromBridgeString(const std::string& text);

    // ---- URL macros
    // Host keys made to start with "$$_" and end with "_$$"; null stays null.
    static platform::Value prepareKeyValuePairs(const platform::Value& pairs);
    // The host's pairs, then the built-in macros, filled into an ad page.
    std::string updateURLWithKeyValuePairs(const std::string& page);

    // ---- Full-screen elements in front of the application
    void willAddBlocker();
    void didAddBlocker();
    void willRemoveBlocker();
    void didRemoveBlocker();
    void willExpand();
    void didExpand();
    void willCollapse();
    void didCollapse();
    void willDisplayEmbeddedBrowser();
    void didDisplayEmbeddedBrowser();
    void willDismissEmbeddedBrowser();
    void didDismissEmbeddedBrowser();
    void willDisplayInterstitialAd();
    void didDisplayInterstitialAd();
    void willDismissInterstitialAd();
    void didDismissInterstitialAd();

    // An animated ad's controller started / ended its animation. Optional: this view does
    // nothing with them; a subclass that wants to hear them overrides.
    virtual void adViewControllerStartedAnimation(MedialetsAdViewController&) {}
    virtual void adViewControllerEndedAnimation(MedialetsAdViewController&) {}

    std::string kindName() const override { return "MedialetsAdView"; }

private:
    std::shared_ptr<MedialetsAdView> selfAdView();
    // Unloads what is shown and installs `ad` with the controller its class names.
    bool installAd(MedialetsAdServer& server, const std::shared_ptr<MMCachedAd>& ad, double startTime);
    void unloadShownAdForNewOne();
    void tellBridgeWhileModal(int notice, bool onlyWhileModal);  // a MedialetsBridgeNotice
    void removeWebPageView();
    // Display helpers (medialets_ad_view_display.cpp).
    std::shared_ptr<platform::View> makeDisplayPage(platform::Rect frame, bool transparent, double blackAlpha,
                                                    platform::Size containerSize);
    void placeDisplayCloseButton(platform::View& page, bool standardOnly);
    void showPromoSliderIn(platform::View* view, platform::Value userInfo);

    platform::Size adSlotSize_;
    int adSlotType_ = 0;
    std::optional<std::string> adSlotKey_;
    platform::Value adSlotKeywords_;
    platform::Value adBlockKeywords_;
    std::shared_ptr<MedialetsAdViewController> adVC_;
    std::weak_ptr<MedialetsAdViewDelegate> delegate_;
    bool adIsCurrentlyLoaded_ = false;
    int blockers_ = 0;
    std::weak_ptr<platform::View> webPageView_;
    platform::Value adKeyValuePairs_;
    // Owns the view's observations (downloads, the deferred controller's visibility).
    std::shared_ptr<int> observer_ = std::make_shared<int>(0);
    bool watchingForAd_ = false;
    std::shared_ptr<MMAdNetworkPromoSlider> promoSlider_;
};
