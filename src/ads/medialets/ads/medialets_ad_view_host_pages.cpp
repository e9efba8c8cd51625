// A given ad into a slot: by name (prepareWithadID), or into the slot a host web view
// registered, when that page follows a "medialets:launchAd" link; and the view's answers
// to the pages it serves (scripts, the host's say on links).
#include "platform/foundation/date.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/script_literal.h"
#include "platform/foundation/strings.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/medialets_ad_view_tracking_check.h"
#include "src/ads/medialets/ads/mm_bridge_arguments.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_slot_data.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

namespace {

// Only a URL whose text before its first colon is exactly this word is taken as a launch link; any
// other URL gets false from adInterrogatorInWebViewNavigationType.
constexpr const char* kLinkScheme = "medialets";
// The method starts after as many characters as the bridge's scheme ("mmbridge") has, plus
// its colon: in a "medialets:" link that leaves the colon in front of the name.
constexpr std::size_t kMethodOffset = std::string_view("mmbridge").size() + 1;

// Empty string when there is no controller, the controller holds no ad, or the ad has no ID;
// otherwise the ID of the ad the controller holds.
std::string adIDOf(const std::shared_ptr<MedialetsAdViewController>& controller) {
    return controller && controller->ad() && controller->ad()->adID ? *controller->ad()->adID : std::string();
}

}  // namespace

// Same as the keyed form with an empty key/value set, so no host macros are stored.
bool MedialetsAdView::prepareWithadIDAdID(const std::string& slotName, const std::string& adID) {
    return prepareWithadIDAdIDKeyValuePairs(slotName, adID, {});
}

// Refuses (false) when tracking is unavailable, no server can be made, the ad ID is not in the
// cache, the ad's size differs from this view's frame, or the server does not qualify the ad; only
// then does it hand over to prepareWithadIDInternalAdID. The slot key, keywords and macro pairs
// are stored before the qualification check, so a refusal there leaves them set on the view.
bool MedialetsAdView::prepareWithadIDAdIDKeyValuePairs(const std::string& slotName, const std::string& adID,
                                                       const platform::Value& keyValuePairs) {
    if (medialets::trackingUnavailable(medialets::kCannotPrepareAd)) return false;
    auto server = MedialetsAdServer::create();
    if (!server) return false;
    MMSlotData slotData;
    auto ad = server->adDB()->adWithID(adID);
    // The forecast is counted before the ad is looked up or measured, so a missing or mis-sized ad
    // still counts a run; slotData's block list and keywords after this call are what the view
    // stores below.
    server->incrementRunForecastingForAdSlotID(slotName, adIDOf(adVC_), 0, {}, slotData.blockList,
                                               slotData.slotTargetKeywords);
    platform::Rect area = frame();
    // Frame sizes are cut to whole numbers: a 320.6 x 50.9 frame matches a 320 x 50 ad, but a
    // frame 319.9 wide does not match 320.
    if (!ad || ad->width != int(area.size.width) || ad->height != int(area.size.height)) return false;

    slotData.adSlotType = ad->adSlotType;
    slotData.adSlotID = slotName;
    setAdSlotType(slotData.adSlotType);
    adSlotKey_ = slotData.adSlotID;
    adSlotKeywords_ = slotData.slotTargetKeywords;
    adBlockKeywords_ = slotData.blockList;
    adKeyValuePairs_ = prepareKeyValuePairs(keyValuePairs);

    if (!server->qualifiedAdForAdSlotKey(*ad, std::nullopt)) return false;
    return prepareWithadIDInternalAdID(slotName, adID);
}

// Both prepare paths end here after their checks; the start time is passed to installAd. The slot
// key is set and the shown ad unloaded even when no ad comes back, so a failure leaves the view
// empty and watching for an ad instead.
bool MedialetsAdView::prepareWithadIDInternalAdID(const std::string& slotName, const std::string& adID) {
    double start = platform::Date::now().timeIntervalSinceReferenceDate();
    auto server = MedialetsAdServer::create();
    // nullptr when no server can be made, which leads to the watch below.
    auto ad = server ? server->nextAdForAdViewWithIDWithoutSlot(adID) : nullptr;
    adSlotKey_ = slotName;
    if (ad) setAdSlotType(ad->adSlotType);
    unloadShownAdForNewOne();
    bool installed = ad && installAd(*server, ad, start);
    if (!installed) watchForAd();
    return installed;
}

bool MedialetsAdView::populateWithadIDAdID(const std::shared_ptr<platform::WebView>& webView, const std::string& adID) {
    return populateWithadID1AdIDKeyValuePairs(webView, adID, {});
}

bool MedialetsAdView::populateWithadIDAdIDKeyValuePairs(const std::shared_ptr<platform::WebView>& webView,
                                                        const std::string& adID, const platform::Value& keyValuePairs) {
    return populateWithadID1AdIDKeyValuePairs(webView, adID, keyValuePairs);
}

// Unlike the slot-name path, the slot comes from the database entry registered for this web view,
// and the ad's size is checked against the web view's frame rather than the ad view's. Returns
// true only after the ad has been prepared and displayed into that web view.
bool MedialetsAdView::populateWithadID1AdIDKeyValuePairs(const std::shared_ptr<platform::WebView>& webView,
                                                         const std::string& adID, const platform::Value& keyValuePairs) {
    if (medialets::trackingUnavailable(medialets::kCannotPrepareAd) || !webView) return false;
    auto server = MedialetsAdServer::create();
    if (!server) return false;
    auto slot = server->adDB()->slotWithWebView(MedialetsAdServer::identifierForWebView(*webView));
    if (!slot) return false;
    auto ad = server->adDB()->adWithID(adID);
    // Counted with the slot's ID, type and size before the ad is checked, so a refused ad still
    // counts a run.
    server->incrementRunForecastingForAdSlotID(
        slot->adSlotID.value_or(""), adID, slot->adSlotType,
        platform::Size{double(slot->adSlotWidth), double(slot->adSlotHeight)}, slot->blockList, slot->slotTargetKeywords);
    platform::Size page = webView->frame().size;
    if (!ad || ad->width != int(page.width) || ad->height != int(page.height)) return false;

    adSlotKey_ = slot->adSlotID;
    adSlotKeywords_ = slot->slotTargetKeywords;
    adBlockKeywords_ = slot->blockList;
    setAdSlotType(slot->adSlotType);
    adKeyValuePairs_ = prepareKeyValuePairs(keyValuePairs);
    MedialetsAnalyticsManager::logDebugOrInternal("adSlot retrieved:%@ %d %@", slot->currentWebView.value_or(""),
                                                  slot->adSlotType, slot->adSlotID.value_or(""));
    // Short-circuit: the ad is not prepared when it does not fit the slot, and the page is drawn
    // only after a successful prepare.
    if (!server->adFitsSlotAdID(*slot, adID) || !prepareWithadIDInternalAdID(slot->adSlotID.value_or(""), adID))
        return false;
    setNeedsDisplay();
    displayWebViewAd(webView);
    return true;
}

// Returns true for a launchAd link whether or not the launch later succeeds; false for any other
// URL or method.
bool MedialetsAdView::adInterrogatorInWebViewNavigationType(const platform::URLRequest& request,
                                                            const std::shared_ptr<platform::WebView>& webView,
                                                            platform::WebViewNavigationType) {
    const std::string& url = request.url().absoluteString();
    std::vector<std::string> components = platform::split(url, ":");
    MedialetsAnalyticsManager::log("component 0: %@", platform::logExcerpt(components.front()));
    if (components.size() < 2 || components.front() != kLinkScheme) return false;

    // kMethodOffset is 9 and "medialets" is 9 characters, so "medialets:launchAd?adID=7" gives
    // rest ":launchAd?adID=7" and method ":launchAd", which the check below accepts.
    std::string rest = url.size() > kMethodOffset ? url.substr(kMethodOffset) : std::string();
    std::string method = rest.substr(0, rest.find('?'));
    MedialetsAnalyticsManager::log("method: %@", platform::logExcerpt(method));
    if (method != "launchAd" && method != ":launchAd") return false;

    // The launch is the host page's message: it passes the page's gate, and its arguments are
    // read only once let in.
    auto launch = [weak = std::weak_ptr<platform::View>(selfView()), weakWeb = std::weak_ptr<platform::WebView>(webView),
                   rest, hasWebView = bool(webView)] {
        auto self = platform::pointerCast<MedialetsAdView>(weak.lock());
        auto web = weakWeb.lock();
        // Drops the launch when the view is gone, or when it came from a page that is gone.
        if (!self || (hasWebView && !web)) return;
        platform::Value arguments = argumentsFromBridgeString(rest);
        std::string adID = arguments["adID"].stringValue();
        MedialetsAnalyticsManager::log("adID: %@", platform::logExcerpt(adID));
        // When the ad cannot be placed, the page is replaced with the HTML in the link's
        // "alternate" argument; with no page nothing is loaded.
        if (!self->populateWithadID1AdIDKeyValuePairs(web, adID, {}) && web)
            web->loadHTMLStringBaseURL(arguments["alternate"].stringValue(), std::nullopt);
    };
    // From a page, the launch waits for the page's message gate to deliver it; without a page it
    // runs at once.
    if (webView)
        webView->messageGate()->deliver(url, std::move(launch));
    else
        launch();
    return true;
}

platform::Value MedialetsAdView::argumentsFromBridgeString(const std::string& text) {
    return medialetsBridgeArguments(text);
}

// Returns the JSON text of the script's value, or of the exception it throws, as the web view
// reports it.
std::string MedialetsAdView::runJSInWebView(const std::string& script, platform::WebView& webView) {
    // The script reaches eval as a string literal, so no text of it can end the wrapper.
    std::string wrapped = "try { JSON.stringify(eval(";
    platform::appendScriptStringLiteral(wrapped, script);
    wrapped += ")); } catch (e) { JSON.stringify(e); }";
    return webView.stringByEvaluatingJavaScriptFromString(wrapped);
}

// Lets the load go ahead when there is no delegate or the delegate gives no answer; otherwise the
// delegate's answer decides. A missing host or scheme reaches it as an empty string.
bool MedialetsAdView::willStartLoadWithRequestNavigationTypeBasePath(platform::WebView&,
                                                                     const platform::URLRequest& request,
                                                                     platform::WebViewNavigationType navigationType,
                                                                     const std::string& basePath) {
    auto host = delegate();
    if (!host) return true;
    const platform::URL& url = request.url();
    return host
        ->adViewCustomInteractionInterrogator(*this, request, url.host().value_or(""), url.scheme().value_or(""),
                                              navigationType, basePath)
        .value_or(true);
}
