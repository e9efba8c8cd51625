// MMJSBridge: the links an ad page follows, and the page calls it makes.
#include <algorithm>
#include <cstdlib>

#include "platform/foundation/file_system.h"
#include "platform/foundation/format.h"
#include "platform/foundation/link_hosts.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_folder_path.h"
#include "src/ads/medialets/ads/mm_bridge_arguments.h"
#include "src/ads/medialets/ads/mm_bridge_page_bounds.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_js_bridge.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "src/ads/medialets/analytics/medialets_logging.h"
#include "src/ads/medialets/analytics/medialets_tracked_event_database.h"

namespace {

using platform::CaseInsensitiveSearch;
using platform::logExcerpt;

// Counts a link of the page on its ad's event (a video's name is the page's choice: bounded).
void count(MedialetsAdViewController* controller, const std::string& key) {
    // Counts nothing when there is no controller or event, or when the event refuses the key; the
    // zero size means only the key itself is weighed.
    if (controller && controller->event() && pageMaySetEventKey(*controller->event(), key, 0))
        controller->event()->incrementNumberForKey(key);
}

// An empty part matches nothing, so a host setting whose value is empty never matches a host.
bool contains(const std::string& text, const std::string& part) {
    return !part.empty() && platform::containsString(text, part, CaseInsensitiveSearch);
}

// Case-insensitive prefix test; a text shorter than the prefix fails. For example, "HTTPS" begins
// with "htt".
bool beginsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && platform::equalsIgnoringCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

std::string argument(const platform::Value& arguments, const char* name) { return arguments[name].stringValue(); }

// A number argument as the page wrote it; `fallback` when it is missing.
double numberArgument(const platform::Value& arguments, const char* name, double fallback) {
    // Only a missing argument gets the fallback: a present text that is not a number gives 0 from
    // strtod, and "2.5x" gives 2.5.
    if (arguments[name].isNull()) return fallback;
    return std::strtod(arguments[name].stringValue().c_str(), nullptr);
}

// When decoding fails, the text is returned with its escapes as they stand.
std::string percentDecoded(std::string_view text) {
    auto plain = platform::stringByReplacingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8);
    return plain ? *plain : std::string(text);
}

// The link kinds that leave the application for a system app, by host, then by scheme.
struct OutsideLink {
    // When set, the entry matches by the host against the setting's value; otherwise it matches by
    // the scheme against schemePart.
    bool byHost;
    const platform::Setting* hostSetting;
    const char* schemePart;
    const char* key;
};

// The first entry that matches wins, so host entries come before scheme entries. Matching is
// case-insensitive containment, so any scheme containing "tel" counts as a phone link.
constexpr OutsideLink kOutsideLinks[] = {
    {true, &platform::kMusicStoreHostSetting, nullptr, "MMAdClickThru_MusicStore"},
    {true, &platform::kAppStoreHostSetting, nullptr, "MMAdClickThru_AppStore"},
    {true, &platform::kVideoSiteHostSetting, nullptr, "MMAdClickThru_YouTube"},
    {true, &platform::kMapsHostSetting, nullptr, "MMAdClickThru_GoogleMaps"},
    {false, nullptr, "mailto", "MMAdClickThru_Email"},
    {false, nullptr, "sms", "MMAdClickThru_SMS"},
    {false, nullptr, "tel", "MMAdClickThru_Phone"},
};

}  // namespace

// Example: "mmbridge:getloc?x=1" gives "getloc". A text with no colon is read whole, and one with
// no "?" runs to its end.
std::string MMJSBridge::methodFromBridgeURL(const std::string& url) {
    std::size_t colon = url.find(':');
    std::string rest = colon == std::string::npos ? url : url.substr(colon + 1);
    return rest.substr(0, rest.find('?'));
}

// A batch needs both the method "batchedEvents" and a "?"; only the argument names are kept and
// their values are dropped. Everything else goes to the dictionary parser.
platform::Value MMJSBridge::argumentsFromBridgeString(const std::string& text) {
    // A batch's events are its argument names; the same event queued twice (two taps) counts twice.
    if (platform::equalsIgnoringCase(std::string_view(text).substr(0, text.find('?')), "batchedEvents") &&
        text.find('?') != std::string::npos) {
        platform::Value events = platform::Value::array();
        for (auto& pair : medialetsBridgeArgumentPairs(text)) events.append(std::move(pair.first));
        return events;
    }
    return medialetsBridgeArguments(text);
}

// False when there is no document or it is not a file URL.
bool MMJSBridge::pageBelongsToAd(const platform::WebView& webView, const std::string& basePath) {
    const auto& document = webView.documentURL();
    return document && document->isFileURL() && pathBelongsToAd(webView, document->path(), basePath);
}

// Tries three places in order: basePath, the controller's ad folder, then the folders of a
// delegate that also answers MMJSBridgePageFolders. The same delegate may pass both casts.
bool MMJSBridge::pathBelongsToAd(const platform::WebView& webView, const std::string& path, const std::string& basePath) {
    if (pathIsInsideFolder(path, basePath)) return true;
    const platform::WebViewDelegate* delegate = webView.delegate().get();
    if (auto* controller = dynamic_cast<const MedialetsAdViewController*>(delegate))
        if (auto adFolder = controller->getPath(); adFolder && pathIsInsideFolder(path, *adFolder)) return true;
    if (auto* own = dynamic_cast<const MMJSBridgePageFolders*>(delegate))
        for (const std::string& folder : own->bridgePageFolders())
            if (pathIsInsideFolder(path, folder)) return true;
    return false;
}

// ---- Links

bool MMJSBridge::webViewShouldStartLoadWithRequest(platform::WebView& webView, const platform::URLRequest& request,
                                                   platform::WebViewNavigationType navigationType,
                                                   MedialetsAdView* adView, const std::string& basePath) {
    const platform::URL& url = request.url();
    const std::string& text = url.absoluteString();
    // A first part of exactly "medialets" (case-sensitive) with at least one colon goes to the
    // launchAd rule. When that rule returns true, the link continues to the scheme test below.
    std::vector<std::string> parts = platform::split(text, ":");
    if (parts.size() >= 2 && parts.front() == "medialets" && !handleMedialetsLink(webView, text, basePath)) return false;

    // For any other scheme, handleOtherLink's answer decides. An "mmbridge" link is never loaded:
    // it returns false after being handed on.
    if (!platform::equalsIgnoringCase(url.scheme().value_or(""), jsBridgeURLScheme()))
        return handleOtherLink(webView, request, navigationType, adView, basePath);

    MedialetsLogging::logInternal("got MMJSBridge call: %@", logExcerpt(text));
    receiveCall(webView, text, basePath);
    return false;
}

// The closure keeps only weak references, so a bridge or web view that is gone before the gate
// delivers drops the call.
void MMJSBridge::receiveCall(platform::WebView& webView, const std::string& link, const std::string& basePath) {
    // Read only once the page's gate let the call in: its size is bounded there.
    webView.messageGate()->deliver(link, [bridge = weak_from_this(), view = std::weak_ptr<platform::View>(webView.selfView()),
                                          link, basePath] {
        auto self = bridge.lock();
        auto web = platform::pointerCast<platform::WebView>(view.lock());
        if (!self || !web) return;
        // This drops "mmbridge:" (nine characters), and min guards a shorter link. For example,
        // "mmbridge:trackevent?eventKey=a" leaves "trackevent?eventKey=a", while the method is
        // read from the full link.
        std::string afterScheme = link.substr(std::min(link.size(), jsBridgeURLScheme().size() + 1));
        self->processMMBridgeMethod(methodFromBridgeURL(link), *web, argumentsFromBridgeString(afterScheme), basePath);
    });
}

// True when the link goes on to the other rules.
bool MMJSBridge::handleMedialetsLink(platform::WebView& webView, const std::string& url, const std::string& basePath) {
    // Nine characters are dropped, the length of "mmbridge:". So "medialets:launchAd?adID=7"
    // leaves ":launchAd?adID=7", which is why the method test also accepts ":launchAd".
    std::string rest = url.substr(std::min(url.size(), jsBridgeURLScheme().size() + 1));
    std::string method = rest.substr(0, rest.find('?'));
    MedialetsLogging::log("method: %@", logExcerpt(method));
    // Any other medialets method is left to the rules that follow.
    if (method != "launchAd" && method != ":launchAd") return true;
    // The refusal comes before the gate, so a page outside the ad queues nothing.
    if (!pageBelongsToAd(webView, basePath)) {
        MedialetsLogging::log("MMJSBridge refused a call from a page outside the ad: %@", logExcerpt(url));
        return false;
    }
    // The launch runs only once the gate delivers. Returning false keeps the web view from loading
    // the link itself.
    webView.messageGate()->deliver(url, [view = std::weak_ptr<platform::View>(webView.selfView()), rest] {
        auto web = platform::pointerCast<platform::WebView>(view.lock());
        if (!web) return;
        // The method part is ":launchAd", not a batch, so this parses to a dictionary.
        platform::Value arguments = argumentsFromBridgeString(rest);
        MedialetsAdViewController* controller = pageController(*web);
        std::optional<std::string> parentID = controller && controller->ad() ? controller->ad()->adID : std::nullopt;
        // A new ad downloaded by the controller takes precedence. Otherwise the page is replaced
        // with the "alternate" HTML, which has no base URL.
        if (controller && controller->downloadNewAdIntoBrowser(argument(arguments, "adID"), parentID)) return;
        web->loadHTMLStringBaseURL(argument(arguments, "alternate"), std::nullopt);
    });
    return false;
}

// The rules run in order and the first that applies decides. Returning true lets the web view load
// the request.
bool MMJSBridge::handleOtherLink(platform::WebView& webView, const platform::URLRequest& request,
                                 platform::WebViewNavigationType navigationType, MedialetsAdView* adView,
                                 const std::string& basePath) {
    const platform::URL& url = request.url();
    const std::string& text = url.absoluteString();
    std::string scheme = url.scheme().value_or("");
    std::string host = url.host().value_or("");
    MedialetsAdViewController* controller = pageController(webView);
    auto application = platform::Application::sharedApplication();

    for (const OutsideLink& link : kOutsideLinks) {
        bool matches = link.byHost ? contains(host, platform::Settings::value(*link.hostSetting)) : contains(scheme, link.schemePart);
        if (!matches) continue;
        // Counting and opening both happen inside the gate's closure, so a leave the gate does not
        // allow is not counted.
        webView.messageGate()->leaveApp(text, [&] {
            count(controller, link.key);
            application->openURL(text);
        });
        // Returns false whether or not the gate lets the link leave.
        return false;
    }

    if (contains(scheme, "video")) {
        // Six characters are skipped, so "video:intro.mp4" gives "intro.mp4". A text of six
        // characters or fewer gives an empty name.
        std::string video = text.size() > 6 ? text.substr(6) : std::string();
        count(controller, platform::format("MMPlayVideo_%@", video));
        auto playable = adVideoURL(video, basePath);
        if (playable && controller) controller->createAndPlayVideo(*playable);
        return false;
    }

    // These prefix tests make both "http" and "https" web links, and "file" a file link.
    bool isWeb = beginsWith(scheme, "htt");
    bool isFile = beginsWith(scheme, "fil");
    // The ad's pages show the ad's own files, never another file of the device, however
    // they get there (a link, a script's location, a redirect).
    if (isFile && !pathBelongsToAd(webView, url.path(), basePath)) {
        MedialetsLogging::log("MMJSBridge refused a page outside the ad: %@", logExcerpt(text));
        return false;
    }
    // A file URL's "localhost" is no site: the ad's own pages load in place.
    if ((isWeb && navigationType != platform::WebViewNavigationType::Other) ||
        (!host.empty() && !isFile && webView.documentURL() && navigationType == platform::WebViewNavigationType::Other)) {
        count(controller, "MMAdClickThru_Browser");
        if (controller) controller->showClickThroughInMiniBrowser(text);
        return false;
    }

    // No ad view, no host to veto.
    if (adView && !adView->willStartLoadWithRequestNavigationTypeBasePath(webView, request, navigationType, basePath)) {
        adView->adViewDismissEmbeddedBrowser();
        count(controller, "MMAdClickThru_CustomApp");
        return false;
    }
    // Schemes that are neither web nor file leave through the gate, but only if the system can
    // open them.
    if (!isWeb && !isFile && application->canOpenURL(text)) {
        webView.messageGate()->leaveApp(text, [&] {
            application->openURL(text);
            count(controller, "MMAdClickThru_ExternalApp");
        });
        return false;
    }
    // Takes the last four characters, or the whole text when it is four or fewer. For example,
    // "page.html" gives "html".
    std::string tail = text.size() > 4 ? text.substr(text.size() - 4) : text;
    // A clicked HTML file must lie in the one ad folder: the controller's path, or basePath when
    // there is none. This is narrower than the test above.
    if (isFile && contains(tail, "html") && navigationType == platform::WebViewNavigationType::LinkClicked) {
        std::string adFolder = controller && controller->getPath() ? *controller->getPath() : basePath;
        std::string path = url.path();
        if (!pathIsInsideFolder(path, adFolder)) {
            MedialetsLogging::log("MMJSBridge refused a page outside the ad: %@", logExcerpt(text));
            return false;
        }
        // An unreadable file loads nothing.
        auto page = platform::readFileString(path);
        if (!page) return false;
        // The ad view fills its key-value pairs into the page text. The base URL is the ad folder,
        // so the page's document stays inside the ad.
        std::string filled = adView ? adView->updateURLWithKeyValuePairs(*page) : *page;
        webView.loadHTMLStringBaseURL(filled, platform::URL::fileURLWithPath(adFolder, true));
        return false;
    }
    // Reached by loads that no rule took, for example an Other load of a web URL before any
    // document, or a file inside the ad that is not a clicked HTML link.
    return true;
}

// ---- Page calls

void MMJSBridge::processMMBridgeMethod(const std::string& method, platform::WebView& webView,
                                       const platform::Value& arguments, const std::string& basePath) {
    // This one check covers a whole batch: its events go straight to dispatch without being
    // checked again.
    if (!pageBelongsToAd(webView, basePath)) {
        MedialetsLogging::log("MMJSBridge refused a call from a page outside the ad: %@", logExcerpt(method));
        return;
    }
    dispatch(method, webView, arguments, basePath, false);
}

void MMJSBridge::dispatch(const std::string& method, platform::WebView& webView, const platform::Value& arguments,
                          const std::string& basePath, bool insideBatch) {
    MedialetsLogging::logInternal("MMJSBridge evaluating: %@", logExcerpt(method));
    // Method names compare case-insensitively, and an unknown method does nothing.
    auto is = [&](std::string_view name) { return platform::equalsIgnoringCase(method, name); };
    MedialetsAdViewController* controller = pageController(webView);
    MedialetsEvent* event = controller ? controller->event().get() : nullptr;
    auto bridgeDelegate = delegate();

    if (is("getloc")) {
        getLocationForWebView(webView);
    } else if (is("getBatteryLevel")) {
        getBatteryLevel(webView);
    } else if (is("getDeviceID")) {
        getDeviceID(webView);
    } else if (is("getSDKVersion")) {
        getSDKVersion(webView);
    } else if (is("getAdID")) {
        getadID(webView);
    } else if (is("getaccel") || is("getlocaccel")) {
        // Observation starts unless "start" is literally "false". A missing frequency gives 0, and
        // the other defaults match the bridge's initial field values.
        observeAccelerationForWebView(webView, argument(arguments, "start") != "false", numberArgument(arguments, "freq", 0),
                                      numberArgument(arguments, "shakeThreshold", 2.0),
                                      numberArgument(arguments, "filteringFactor", 0.1));
    } else if (is("goback")) {
        webView.goBack();
    } else if (is("goforward")) {
        webView.goForward();
    } else if (is("vibrate")) {
        vibrate();
    } else if (is("launchYoutube")) {
        std::string url = argument(arguments, "url");
        // The literal "undefined" opens nothing; any other url leaves through the gate.
        if (url != "undefined")
            webView.messageGate()->leaveApp(url, [&] { platform::Application::sharedApplication()->openURL(url); });
    } else if (is("playsound")) {
        std::optional<std::string> file;
        // A missing "file" passes nullopt, which stops the sound.
        if (!arguments["file"].isNull()) file = argument(arguments, "file");
        playSound(file, basePath);
    } else if (is("trackevent")) {
        // mayTrackRow counts the row before it is tracked, so a refused row leaves the counters
        // unchanged.
        if (mayTrackRow(webView, arguments))
            MedialetsAnalyticsManager::sharedInstance()->trackEventWithUserDict(argument(arguments, "eventKey"), arguments);
    } else if (is("clickthrough")) {
        // With no controller, a click-through does nothing.
        if (!controller) return;
        if (arguments["url"].isNull()) controller->performClickThrough();
        else controller->performClickThrough(argument(arguments, "url"));
    } else if (is("sendData")) {
        if (bridgeDelegate) bridgeDelegate->saveContentEventWithDictionary(arguments);
    } else if (is("batchedEvents")) {
        // A batch holds events, never another batch: nested ones would recurse without end.
        const platform::Array* events = arguments.arrayIf();
        // Inside a batch, or when the arguments are not an array (a batch link without "?" parses
        // otherwise), nothing runs.
        if (insideBatch || !events) return;
        // Its events run a slice at a time, the loop turning between slices, and end with the page.
        auto queued = std::make_shared<const platform::Array>(*events);
        webView.messageGate()->continueInSteps(
            queued->size(),
            [bridge = weak_from_this(), view = std::weak_ptr<platform::View>(webView.selfView()), queued,
             basePath](std::size_t i) {
                auto self = bridge.lock();
                auto web = platform::pointerCast<platform::WebView>(view.lock());
                if (!self || !web) return;
                // An entry such as "trackevent?eventKey=x" runs as "trackevent" with arguments
                // parsed from the whole entry. A nested "batchedEvents" entry stops at the
                // insideBatch check.
                const std::string entry = (*queued)[i].stringValue();
                self->dispatch(entry.substr(0, entry.find('?')), *web, argumentsFromBridgeString(entry), basePath, true);
            },
            "batchedEvents");
    } else if (is("setTrackingEventString")) {
        MedialetsLogging::log("MMJSBridge setTrackingEventString: %@ : %@", logExcerpt(argument(arguments, "key")),
                              logExcerpt(argument(arguments, "val")));
        // The value's length is passed so the event's bound can weigh the string as well as the
        // key.
        if (event && pageMaySetEventKey(*event, argument(arguments, "key"), argument(arguments, "val").size()))
            event->setStringForKey(argument(arguments, "val"), argument(arguments, "key"));
    } else if (is("setTrackingEventNumber")) {
        MedialetsLogging::log("MMJSBridge setTrackingEventNumber: %@ : %@", logExcerpt(argument(arguments, "key")),
                              logExcerpt(argument(arguments, "val")));
        if (event && pageMaySetEventKey(*event, argument(arguments, "key"), 0))
            event->setNumberForKey(platform::Value(double(float(numberArgument(arguments, "val", 0)))), argument(arguments, "key"));
    } else if (is("startTimerForKey")) {
        MedialetsLogging::log("MMJSBridge startTimerForKey: %@", logExcerpt(argument(arguments, "key")));
        if (event && pageMaySetEventKey(*event, argument(arguments, "key"), 0)) event->startTimerForKey(argument(arguments, "key"));
    } else if (is("endTimerForKey")) {
        MedialetsLogging::log("MMJSBridge endTimerForKey: %@", logExcerpt(argument(arguments, "key")));
        if (event && pageMaySetEventKey(*event, argument(arguments, "key"), 0)) event->endTimerForKey(argument(arguments, "key"));
    } else if (is("setDurationForKey")) {
        MedialetsLogging::log("MMJSBridge setDurationForKey: %@:%@", logExcerpt(argument(arguments, "key")),
                              logExcerpt(argument(arguments, "val")));
        if (event && pageMaySetEventKey(*event, argument(arguments, "key"), 0))
            event->setDurationForKey(numberArgument(arguments, "val", 0), argument(arguments, "key"));
    } else if (is("incrementKey")) {
        if (event && pageMaySetEventKey(*event, argument(arguments, "key"), 0)) event->incrementNumberForKey(argument(arguments, "key"));
    } else if (is("log")) {
        // Only "%20" becomes a space; other escapes stay as written.
        MedialetsLogging::logInternal("%@", logExcerpt(platform::replaceOccurrences(argument(arguments, "message"), "%20", " ")));
    } else if (is("dismissAd")) {
        if (bridgeDelegate) bridgeDelegate->dismissAd();
    } else if (is("initOrientation")) {
        getOrientationAngle(webView, initOrientation());
    } else if (is("launchApp")) {
        // launchApp and playVideo run only while some page holds the bridge, although both act
        // through the web view's controller.
        if (bridgeDelegate) launchApp(webView, arguments);
    } else if (is("playVideo")) {
        if (bridgeDelegate) playVideo(webView, arguments, basePath);
    } else if (is("expandAd")) {
        if (bridgeDelegate) bridgeDelegate->expandAd();
    }
}

// The checks run in order (size, run bound, page bound) and the first refusal is logged. The
// counter grows only when all three pass.
bool MMJSBridge::mayTrackRow(platform::WebView& webView, const platform::Value& row) {
    const char* refusal = nullptr;
    if (!trackedRowFits(row))
        refusal = "too large";
    else if (!runHasRoomForTrackedRow())
        refusal = "too many kept unsent";
    else if (!webView.messageGate()->countWithin("tracked rows", mm_bridge_bounds::kTrackedRowsPerPage))
        refusal = "too many of this page";
    if (refusal) {
        MedialetsLogging::log("MMJSBridge refused a tracked event, %@: %@", refusal, logExcerpt(row["eventKey"].stringValue()));
        return false;
    }
    ++trackedRowsKept_;
    return true;
}

// Below the bound there is room. At the bound, the counter drops to the queue's unsent count: if
// the queue reports 40 unsent, it becomes 40, leaving room when 40 is under the bound.
bool MMJSBridge::runHasRoomForTrackedRow() {
    if (trackedRowsKept_ < mm_bridge_bounds::kTrackedRowsPerRun) return true;
    // Rows sent since leave room: the queue says how many it still keeps unsent, of every
    // kind, so no more of the pages' than that.
    auto* queue = MedialetsAnalyticsManager::sharedInstance()->trackedEventDB();
    // Without a queue or a count, the counter stays where it is and the row is refused.
    std::optional<std::size_t> unsent = queue ? queue->countUnsentEvents() : std::nullopt;
    if (unsent) trackedRowsKept_ = std::min(trackedRowsKept_, *unsent);
    return trackedRowsKept_ < mm_bridge_bounds::kTrackedRowsPerRun;
}

void MMJSBridge::launchApp(platform::WebView& webView, const platform::Value& arguments) {
    MedialetsAdViewController* controller = pageController(webView);
    // alternateURL_ is always set here, since argument yields a string, and is reset at the end,
    // so it holds only during this call.
    alternateURL_ = argument(arguments, "alternateID");
    std::string appURL = argument(arguments, "appURL");
    // A web URL opens in the mini browser instead of another app.
    if (beginsWith(appURL, "htt")) {
        if (controller) controller->showClickThroughInMiniBrowser(appURL);
    } else {
        std::optional<std::string> parentID = controller && controller->ad() ? controller->ad()->adID : std::nullopt;
        bool launched = false;
        if (controller)
            webView.messageGate()->leaveApp(appURL, [&] { launched = controller->launchAnotherApp(appURL, parentID); });
        // When no launch happened, whether the gate held the leave back or the launch failed, the
        // alternate URL opens in the mini browser.
        if (!launched && controller) controller->showClickThroughInMiniBrowser(*alternateURL_);
    }
    alternateURL_.reset();
}

void MMJSBridge::playVideo(platform::WebView& webView, const platform::Value& arguments, const std::string& basePath) {
    MedialetsAdViewController* controller = pageController(webView);
    std::string key = argument(arguments, "videoKey");
    std::string url = argument(arguments, "videoURL");
    // The count uses the video key, or the URL when the key is empty.
    count(controller, platform::format("MMPlayVideo_%@", key.empty() ? url : key));
    auto playable = adVideoURL(url, basePath);
    if (playable && controller) controller->createAndPlayVideo(*playable);
}

// Three cases: a name without a scheme is decoded and must lie in basePath, so "clip%20one.mp4"
// becomes "clip one.mp4" there. A non-file URL is returned as it stands. A file URL is kept only
// when its path is inside basePath.
std::optional<std::string> MMJSBridge::adVideoURL(const std::string& video, const std::string& basePath) {
    std::optional<std::string> path;
    if (video.find(':') == std::string::npos) {
        // A name without a scheme is a file of the ad; it may not lead out of it.
        path = fileInsideFolder(basePath, percentDecoded(video));
    } else {
        // A network video plays from where it is; a local one only from the ad's folder.
        if (!platform::equalsIgnoringCase(std::string_view(video).substr(0, video.find(':')), "file")) return video;
        auto url = platform::URL::URLWithString(video);
        if (url && pathIsInsideFolder(url->path(), basePath)) path = url->path();
    }
    if (!path) {
        MedialetsLogging::log("MMJSBridge refused a video outside the ad: %@", logExcerpt(video));
        return std::nullopt;
    }
    // Accepted local videos are rebuilt as a file URL from the resolved path.
    return platform::URL::fileURLWithPath(*path).absoluteString();
}

// ---- Sound

void MMJSBridge::playSound(const std::optional<std::string>& file, const std::optional<std::string>& basePath) {
    std::optional<std::string> path;
    // No file, the literal "undefined", or no basePath leaves path empty, which stops the sound.
    if (file && *file != "undefined" && basePath) {
        path = fileInsideFolder(*basePath, *file);
        if (!path) MedialetsLogging::log("MMJSBridge refused a sound outside the ad: %@", logExcerpt(*file));
    }
    MedialetsLogging::logInternal("MMJSBridge playing sound file: %@", path.value_or(""));
    // Without an installed player, nothing sounds or stops.
    if (soundPlayer_) soundPlayer_(path);
}
