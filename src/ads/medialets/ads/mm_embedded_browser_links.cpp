// The in-ad browser's web view delegate: how each link the page follows is sorted, and how
// the page's loads end (MMEmbeddedBrowserController, mm_embedded_browser_controller.h).
#include <string_view>

#include "platform/foundation/link_hosts.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "platform/net/url_request.h"
#include "platform/ui/scroll_view.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_bridge_arguments.h"
#include "src/ads/medialets/ads/mm_bridge_page_bounds.h"
#include "src/ads/medialets/ads/mm_embedded_browser_controller.h"
#include "src/ads/medialets/ads/mm_folder_path.h"
#include "src/ads/medialets/ads/mm_js_bridge.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_event.h"

using Log = MedialetsAnalyticsManager;
using platform::logExcerpt;

namespace {

// An empty part never matches, so a host setting with an empty value sends no link outside.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return !part.empty() && platform::containsString(text, part, platform::CaseInsensitiveSearch);
}

// The text from `from` up to the first "?" after it.
std::string methodAt(const std::string& text, std::size_t from) {
    // Returns "" when `from` is past the end. Otherwise it runs to the end of the text when there
    // is no "?".
    if (from >= text.size()) return "";
    std::size_t query = text.find('?', from);
    return text.substr(from, query == std::string::npos ? std::string::npos : query - from);
}

}  // namespace

bool MMEmbeddedBrowserController::webViewShouldStartLoadWithRequestNavigationType(
    platform::WebView& webView, const platform::URLRequest& request, platform::WebViewNavigationType navigationType) {
    const platform::URL& url = request.url();
    const std::string text = url.absoluteString();
    const std::string scheme = url.scheme().value_or("");
    const std::string host = url.host().value_or("");
    // The followed link becomes a breadcrumb only when an event is still alive and
    // pageMayAddBreadcrumb allows it.
    if (auto event = event_.lock(); event && pageMayAddBreadcrumb(*event, text)) event->trackURLEvent(text);
    Log::logDebug("got MMJSBridge call with a request: %@", logExcerpt(text));
    Log::logDebug("got MMJSBridge call with a host: %@", logExcerpt(host));
    Log::logDebug("got MMJSBridge call with a protocol: %@", logExcerpt(scheme));
    Log::logDebug("got MMJSBridge call with a AbString: %@", logExcerpt(text));
    // Cleared on every link, so only a fallback load started below marks its own pass as a
    // redirect.
    redirectPass_ = false;

    // An ad launch: taken from any page the browser shows.
    const std::string unescaped =
        platform::stringByReplacingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8).value_or(text);
    // The scheme is tested on the percent-unescaped text, so an escaped colon still counts. The
    // match with "medialets" is case-sensitive.
    if (std::size_t colon = unescaped.find(':'); colon != std::string::npos && unescaped.substr(0, colon) == "medialets") {
        // Read from one character past the length of the bridge's scheme.
        const std::size_t from = MMJSBridge::jsBridgeURLScheme().size() + 1;
        std::string method = methodAt(text, from);
        Log::logDebug("method: %@", logExcerpt(method));
        // The method is read at an offset set by the bridge scheme's length, not by the colon
        // after "medialets", so both spellings are accepted.
        if (method == "launchAd" || method == ":launchAd") {
            // The page's message: it passes the page's gate, its arguments read once let in.
            std::string rest = from < unescaped.size() ? unescaped.substr(from) : std::string();
            // The browser is captured weakly, since the gate may run this later. If the browser is
            // gone by then, nothing launches.
            webView.messageGate()->deliver(text, [weak = std::weak_ptr<MMEmbeddedBrowserController>(self()), rest] {
                if (auto browser = weak.lock()) browser->launchAd(medialetsBridgeArguments(rest));
            });
        }
        // Every "medialets" link is refused, including one whose method is not launchAd.
        return false;
    }

    // A page's call to the app: the bridge carries it out only for the ad's own pages.
    if (platform::caseInsensitiveCompare(scheme, MMJSBridge::jsBridgeURLScheme()) == 0) {
        Log::logInternal("got MMJSBridge call: %@", logExcerpt(text));
        MMJSBridge::sharedInstance()->receiveCall(webView, text, adFolder());
        return false;
    }

    using platform::Settings;
    struct HostRule {
        const platform::Setting& host;
        const char* clickKey;
    };
    // Tried in order and the first match wins. A host matches when it contains the setting's
    // value, in any case.
    static const HostRule hostRules[] = {
        {platform::kMusicStoreHostSetting, "MMAdClickThru_MusicStore"},
        {platform::kAppStoreHostSetting, "MMAdClickThru_AppStore"},
        {platform::kVideoSiteHostSetting, "MMAdClickThru_YouTube"},
        {platform::kMapsHostSetting, "MMAdClickThru_GoogleMaps"},
    };
    for (const auto& rule : hostRules)
        if (containsIgnoringCase(host, Settings::value(rule.host))) return openOutside(webView, text, rule.clickKey);

    // Also a substring test, so "smsto" also counts as an SMS link.
    static const std::pair<const char*, const char*> schemeRules[] = {
        {"mailto", "MMAdClickThru_Email"}, {"sms", "MMAdClickThru_SMS"}, {"tel", "MMAdClickThru_Phone"}};
    for (const auto& [part, clickKey] : schemeRules)
        if (containsIgnoringCase(scheme, part)) return openOutside(webView, text, clickKey);

    // The host application may take the link for itself.
    if (auto adView = adView_.lock();
        adView && !adView->willStartLoadWithRequestNavigationTypeBasePath(webView, request, navigationType, adFolder())) {
        countClick("MMAdClickThru_CustomApp");
        dismiss();
        return false;
    }

    // substr gives the whole scheme when it is shorter than three characters. "fil" is matched in
    // any case, while "htt" (for http and https) must be lower case.
    const std::string prefix = scheme.substr(0, 3);
    if (platform::equalsIgnoringCase(prefix, "fil")) {
        // A landing page may show the ad's own files, never another file of the device.
        if (pathIsInsideFolder(url.path(), adFolder())) return true;
        Log::log("MMEmbeddedBrowser refused a page outside the ad: %@", logExcerpt(text));
        return false;
    }
    if (scheme.empty() || prefix == "htt") return true;

    // Any other scheme is sent outside, in its unescaped form, through the page's gate. The flags
    // record whether the gate let the link pass and whether the application opened it.
    auto application = platform::Application::sharedApplication();
    bool passed = false;
    bool opened = false;
    webView.messageGate()->leaveApp(unescaped, [&] {
        passed = true;
        opened = application->openURL(unescaped);
    });
    // Held back by the gate: the link is refused and nothing is counted.
    if (!passed) return false;
    if (opened) {
        countClick("MMAdClickThru_ExternalApp");
        return false;
    }
    auto bridge = MMJSBridge::sharedInstance();
    // Cleared right after it is read, so each fallback link is used once.
    std::optional<std::string> alternate = bridge->getAlternateURL();
    if (!alternate) return true;  // loads, and fails as a link of an unknown kind
    bridge->setAlternateURL(std::nullopt);
    // The app could not open the link: the launch's fallback link loads instead. The link
    // that started it is refused, since loading it would cancel the fallback's load.
    redirectPass_ = true;
    webView.stopLoading();
    urlString_ = *alternate;
    loadURLInWebView(urlString_);
    return false;
}

// Counts and opens only inside the gate's callback, so a link held back is neither counted nor
// opened. The load is refused either way.
bool MMEmbeddedBrowserController::openOutside(platform::WebView& webView, const std::string& url, const char* clickKey) {
    webView.messageGate()->leaveApp(url, [&] {
        countClick(clickKey);
        platform::Application::sharedApplication()->openURL(url);
    });
    return false;
}

void MMEmbeddedBrowserController::countClick(const char* clickKey) {
    // With the event gone, no click is counted.
    if (auto event = event_.lock()) event->incrementNumberForKey(clickKey);
}

void MMEmbeddedBrowserController::launchAd(const platform::Value& arguments) {
    auto adView = adView_.lock();
    std::shared_ptr<MedialetsAdViewController> controller = adView ? adView->adVC() : nullptr;
    if (!controller) return;
    // A missing or non-string "adID" becomes "". The current adID_ goes along with it.
    std::string launched = arguments["adID"].isString() ? arguments["adID"].stringValue() : "";
    // When the new ad downloads into the browser, the "alternate" link is not used.
    if (controller->downloadNewAdIntoBrowser(launched, adID_)) return;
    if (arguments["alternate"].isString()) controller->showClickThroughInMiniBrowser(arguments["alternate"].stringValue());
}

std::string MMEmbeddedBrowserController::adFolder() const {
    auto adView = adView_.lock();
    auto controller = adView ? adView->adVC() : nullptr;
    // "" when the ad view, its controller or the controller's path is missing.
    return controller ? controller->getPath().value_or("") : "";
}

std::shared_ptr<MedialetsAdViewController> MMEmbeddedBrowserController::modalAdController() const {
    auto adView = adView_.lock();
    auto controller = adView ? adView->adVC() : nullptr;
    // Null when any link in the chain is missing.
    return controller ? controller->modalAdVC() : nullptr;
}

// ---- Loads

void MMEmbeddedBrowserController::webViewDidStartLoad(platform::WebView&) {
    auto adView = adView_.lock();
    // Without an ad view that has a delegate, the load leaves the flags alone. dismissed_ then
    // stays as it was, and pageFinished ignores the finish.
    if (!adView || !adView->delegate()) return;
    startProgressIndicator();
    // Set true on each load that starts. showWebView uses it to run its first-pass steps.
    firstPass_ = true;
    dismissed_ = false;
}

void MMEmbeddedBrowserController::webViewDidFinishLoad(platform::WebView&) { pageFinished(); }

void MMEmbeddedBrowserController::pageFinished() {
    // A load that ends after closing does not reopen the page.
    if (dismissed_) return;
    showWebView();
    stopProgressIndicator();
    updateNavigationButtons();
}

void MMEmbeddedBrowserController::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    // The load that closing stopped is no failure to tell the reader of.
    if (dismissed_) return;
    const platform::Value& described = error.userInfo["NSLocalizedDescription"];
    const std::string description = described.isString() ? described.stringValue() : "";
    // An interrupted frame is dropped without finishing the page.
    if (description == "Frame load interrupted") return;
    // A plug-in that took over the load counts as a finished page.
    if (description == "Plug-in handled load") {
        pageFinished();
        return;
    }
    // The failure of the link stopped for a fallback load is taken as a finish, once.
    if (redirectPass_) {
        redirectPass_ = false;
        pageFinished();
        return;
    }
    // A failure with no description is dropped: no alert, and the page is not finished.
    if (description.empty()) return;
    pageFinished();
    // alert_ keeps the alert alive while it shows. Its dismissal comes back to this controller as
    // its delegate.
    alert_ = std::make_shared<platform::AlertView>("Couldn't load web page", description,
                                                   platform::pointerCast<platform::AlertViewDelegate>(self()),
                                                   std::string("OK"), std::vector<std::string>{});
    alert_->show();
}

void MMEmbeddedBrowserController::ensureScrollsToTop(platform::WebView& webView) {
    // Turns scroll-to-top off on the web view's scroll view, when it has one.
    if (webView.scrollView()) webView.scrollView()->setScrollsToTop(false);
}
