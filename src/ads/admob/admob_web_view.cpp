// AdMobWebView: the view, its events, visit reports and load errors. The link rules and
// the mail road are in admob_web_view_links.cpp, the page's commands in
// admob_web_view_bridge.cpp.
#include "src/ads/admob/admob_web_view.h"

#include "platform/foundation/concatenated.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/script_literal.h"
#include "platform/foundation/strings.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/color.h"
#include "platform/ui/device_orientation.h"
#include "src/ads/admob/admob_analytics_data.h"
#include "src/ads/admob/admob_localizer.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_url_download.h"
#include "src/formats/json_script_text.h"

namespace {
// The same string the page receives as "sdkVersion" in its "loaded" event.
constexpr const char* kSDKVersion = "20100614";
}  // namespace

// Only a view made here gets itself as its platform delegate, set from its shared pointer; a view
// built with the constructor alone receives none of the delegate calls below.
std::shared_ptr<AdMobWebView> AdMobWebView::create(platform::Rect frame) {
    auto view = std::make_shared<AdMobWebView>(frame);
    view->platform::WebView::setDelegate(platform::pointerCast<platform::WebViewDelegate>(view));
    return view;
}

AdMobWebView::AdMobWebView(platform::Rect frame) : platform::WebView(frame) {
    setScalesPageToFit(true);
    setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight |
                        platform::ViewAutoresizing::FlexibleTopMargin | platform::ViewAutoresizing::FlexibleBottomMargin);
    // Not opaque with a black background until setTransparent changes it.
    setOpaque(false);
    setBackgroundColor(platform::Color::blackColor());
}

AdMobWebView::~AdMobWebView() {
    // Views go on the main thread here; what is left of the page goes with the view.
    openers_.clear();
    analytics_.reset();
    // Only a visible alert is dismissed, through its first button index and without animation.
    if (failAlert_ && failAlert_->isVisible()) failAlert_->dismissWithClickedButtonIndexAnimated(0, false);
}

void AdMobWebView::setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate) {
    pubDelegate_ = std::move(delegate);
    // Every opener already cached gets the new delegate, so openers made before it was set report
    // to it too.
    for (auto& [link, kept] : openers_) kept.opener->setPublisherDelegate(pubDelegate_);
}

void AdMobWebView::setTransparent(bool transparent) {
    transparent_ = transparent;
    setOpaque(!transparent);
    // Turning transparency off leaves whatever background is set, so an earlier clear colour
    // stays.
    if (transparent) setBackgroundColor(platform::Color::clearColor());
}

// ---- the ad's own pages

std::string AdMobWebView::originOf(const std::optional<platform::URL>& url) {
    // A URL without a scheme or a host gives "", which is also what addTrustedOrigin stores for a
    // page given as HTML, so two such pages match each other.
    if (!url || !url->scheme()) return "";
    auto host = url->host();
    if (!host || host->empty()) return "";
    std::string origin = platform::concatenated(platform::lowercase(*url->scheme()), "://", platform::lowercase(*host));
    if (url->port()) origin += platform::concatenated(":", std::to_string(*url->port()));
    return origin;
}

void AdMobWebView::addTrustedOrigin(const std::optional<platform::URL>& url) {
    // Once any origin is named, webViewDidFinishLoad stops adding the first finished page, so
    // callers that name one decide the whole list; repeated origins are pushed again.
    trustsFirstFinishedPage_ = false;
    trustedOrigins_.push_back(originOf(url));
}

bool AdMobWebView::isShowingOwnPage() const {
    std::string origin = originOf(documentURL());
    // Exact string comparison, so both sides must come from originOf.
    for (const auto& trusted : trustedOrigins_)
        if (trusted == origin) return true;
    return false;
}

// ---- events

void AdMobWebView::notifyHtmlOfEvent(const std::string& event) { tellPage(event, "null"); }

// The event is quoted as a single-quoted script literal, but `argument` goes in as raw script
// text, so callers pass script such as "null" or JSON text.
void AdMobWebView::tellPage(const std::string& event, const std::string& argument) {
    // Pages listen if they like: a landing page from elsewhere defines no "admob", and a page
    // still loading has no script yet; neither is an error of the page.
    stringByEvaluatingJavaScriptFromString(platform::format(
        "typeof admob !== 'undefined' && admob.onEvent(%@, %@)",
        platform::scriptStringLiteral(event, platform::ScriptQuote::Single), argument));
}

void AdMobWebView::webViewDidStartLoad(platform::WebView&) {
    // The listener's answer is ignored; the view does nothing else when a load starts.
    if (auto listener = delegate()) listener->webViewDidStartLoad(*this);
}

void AdMobWebView::webViewDidFinishLoad(platform::WebView&) {
    // With no origin named yet, the first page to finish becomes the ad's own, and
    // addTrustedOrigin clears the flag so no later page does.
    if (trustsFirstFinishedPage_) addTrustedOrigin(documentURL());
    auto orientation = platform::deviceOrientation();
    // Only the two portrait orientations count; any other orientation reports "false". The value
    // is sent as the string "true" or "false".
    bool portrait = orientation == platform::DeviceOrientation::Portrait ||
                    orientation == platform::DeviceOrientation::PortraitUpsideDown;
    platform::Value info = platform::Value::dictionary({
        {"sdkVersion", kSDKVersion},
        {"ua", AdMobURLDownload::userAgent()},
        {"portrait", portrait ? "true" : "false"},
        {"width", bounds().size.width},
        {"height", bounds().size.height},
    });
    // "isu" is sent only when a hashed value is available.
    if (auto isu = AdMobURLDownload::hashedISU()) info.set("isu", *isu);
    tellPage("loaded", scriptJSONText(info));
    // The page hears "loaded" before the visit is reported and before the listener learns of the
    // finish.
    reportVisit();
    if (auto listener = delegate()) listener->webViewDidFinishLoad(*this);
}

void AdMobWebView::reportVisit() {
    if (!analytics_) return;
    auto page = request();
    std::string url = page ? page->url().absoluteString() : std::string();
    // A finish whose request address equals the last one reported is skipped, so repeated finishes
    // of one request count once. The first finish always reports, because the stored address
    // starts as nullopt and so differs even from "".
    if (lastAnalyticsPageURL_ == url) return;
    lastAnalyticsPageURL_ = url;
    analytics_->recordVisitExtraParams(
        url, platform::Value::dictionary({{"title", stringByEvaluatingJavaScriptFromString("document.title")}}));
}

// ---- load errors

std::string AdMobWebView::failMessageForError(const platform::Error& error) {
    long code = error.code;
    // These codes return "", so no alert is shown. Every other code maps to an English key that
    // showFailAlert localizes, e.g. -3002 lies in -3005..-3000 and gives "That file can't be
    // displayed.", and any code not listed gets the general message.
    if (code == -999 || (error.domain == platform::kWebKitErrorDomain &&
                         code == platform::kWebKitErrorFrameLoadInterruptedByPolicyChange))
        return "";
    if ((code >= -3005 && code <= -3000) || code == -1101 || code == -1100) return "That file can't be displayed.";
    if (code == -2000 || code == -1009 || code == -1008 || code == -1005 || code == -1004 || code == -1001)
        return "Couldn't connect to that page.";
    if (code >= -1204 && code <= -1200) return "That page is not secure.";
    if (code == -1103) return "That page is too large to load.";
    if (code == -1002 || code == -1000) return "That page is not supported.";
    return "That page could not be loaded.";
}

void AdMobWebView::webViewDidFailLoadWithError(platform::WebView&, const platform::Error& error) {
    // A listener answering true takes the error entirely, and the view then shows no alert of its
    // own.
    if (auto listener = delegate())
        if (listener->webViewDidFailLoadWithError(*this, error)) return;
    std::string message = failMessageForError(error);
    if (!message.empty()) showFailAlert(message);
}

void AdMobWebView::showFailAlert(const std::string& message) {
    auto localizer = AdMobLocalizer::sharedLocalizer();
    // The English message is the localization key; the log carries the localized text.
    std::string text = localizer->localizedStringForKey(message);
    platform::log("<AdMob> Warning: %@", text);
    // The alert is made once, with no delegate and only an OK button. Later errors reuse it with
    // the new message and show it again.
    if (!failAlert_) {
        failAlert_ = std::make_shared<platform::AlertView>(localizer->localizedStringForKey("Problem Loading Page"), text,
                                                           std::weak_ptr<platform::AlertViewDelegate>(),
                                                           localizer->localizedStringForKey("OK"),
                                                           std::vector<std::string>{});
    } else {
        failAlert_->setMessage(text);
    }
    failAlert_->show();
}
