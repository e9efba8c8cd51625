// The navigations of the ad page: page messages ("gmsg"), page callbacks ("callback"), the
// no-match marker, the ad preferences page, and clicks with their action model; and the
// website view that clicks and the preferences page open in.
#include "platform/foundation/clock.h"
#include "platform/foundation/format.h"
#include "platform/foundation/host_and_port.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "src/ads/google/gad_callback_link.h"
#include "src/ads/google/gad_crypto.h"
#include "src/ads/google/gad_notification_center.h"
#include "src/ads/google/gad_request_error.h"
#include "src/ads/google/gad_settings.h"
#include "src/ads/google/gad_signals_provider.h"
#include "src/ads/google/gad_timing_manager.h"
#include "src/ads/google/gad_utilities.h"

namespace {

constexpr const char* kPreferencesPagePath = "/ads/preferences/mobile";

// "host" or "host:port", lower case: hosts compare with their ports.
std::string authorityOf(const platform::URL& url) {
    return platform::lowercase(platform::hostAndPort(url.host().value_or(""), url.port()));
}

std::string preferencesPagePrefix() {
    return "http://" + platform::Settings::value(kGoogleSearchHostSetting) + kPreferencesPagePath;
}

// An "other" navigation is a click only when it goes to the ad server's click paths or to
// the search host's redirector.
bool isClickNavigation(const platform::URL& url) {
    const std::string authority = authorityOf(url);
    const std::string path = url.path();
    if (auto adBase = platform::URL::URLWithString(platform::Settings::value(kGoogleAdBaseURLSetting));
        adBase && authority == authorityOf(*adBase) && (path == "/aclk" || path == "/pagead/iclk"))
        return true;
    return authority == platform::lowercase(platform::Settings::value(kGoogleSearchHostSetting)) &&
           platform::hasPrefix(path, "/url");
}

// The value of the last "ai" item of the URL's query (a bare "ai" has none).
std::optional<std::string> clickIdentifierOf(const std::string& url) {
    auto parsed = platform::URL::URLWithString(url);
    if (!parsed || !parsed->query()) return std::nullopt;
    std::optional<std::string> ai;
    for (const std::string& piece : platform::split(*parsed->query(), "&")) {
        std::vector<std::string> parts = platform::split(piece, "=");
        if (parts.empty() || parts[0] != "ai") continue;
        ai = parts.size() > 1 ? std::optional(parts[1]) : std::nullopt;
    }
    return ai;
}

}  // namespace

bool GADAdViewControllerPrivate::webViewShouldStartLoadWithRequestNavigationType(platform::WebView& web,
                                                                                const platform::URLRequest& request,
                                                                                platform::WebViewNavigationType type) {
    if (auto agent = request.valueForHTTPHeaderField("User-Agent")) GADCachedFile::updateUserAgent(*agent);
    const platform::URL& url = request.url();
    if (url.scheme().value_or("") == kGADMessageScheme) {
        // Handled on a later pass, waiting in the page's gate: a bounded queue whose messages
        // a stopped or replaced page does not get handled.
        web.messageGate()->post(url.absoluteString(), [url, weak = adViewController_] {
            if (auto controller = weak.lock()) GADNotificationCenter::postNotificationFromURLObject(url, controller);
        });
        return false;
    }
    if (isCallbackLink(url)) {
        // Read once the page's gate let it in, and handled there as the page's work.
        web.messageGate()->deliver(url.absoluteString(), [url, weak = weak_from_this()] {
            auto self = weak.lock();
            if (auto call = decodeCallbackLink(url); self && call) self->callMethodWithParams(call->method, call->params);
        });
        return false;
    }
    const std::string& address = url.absoluteString();
    if (platform::hasPrefix(address, kGADNoMatchingAdURL)) {
        reportLoadFailed(GADRequestError::errorWithCodeRequest(kGADRequestErrorNoMatchingAd, adRequestAttributes_));
        return false;
    }
    if (platform::hasPrefix(address, preferencesPagePrefix())) {
        presentPreferenceManagerWithURL(url);
        return false;
    }
    const bool click = type == platform::WebViewNavigationType::LinkClicked ||
                       (type == platform::WebViewNavigationType::Other && isClickNavigation(url));
    if (!click) return true;
    handleClick(web, url);
    return false;
}

void GADAdViewControllerPrivate::handleClick(platform::WebView& web, const platform::URL& url) {
    auto controller = adViewController_.lock();
    auto delegate = delegate_.lock();
    int model = kGADActionModelSystem;
    if (controller && delegate) {
        if (auto answer = delegate->adControllerActionModelForAdClick(*controller)) model = *answer;
        if (adRequest_ == kGADRequestDoubleClick)
            if (auto answer = delegate->adControllerActionModelForAdClickWithResults(
                    *controller, platform::Value::dictionary({{"clickURL", url.absoluteString()}})))
                model = *answer;
    }

    std::string clickURL = url.absoluteString();
    std::optional<std::string> ai;
    if (adRequest_ != kGADRequestDoubleClick) {
        clickURL = GADUtilities::appendQueryKeyValueToURL("muid", platform::Value(GADUtilities::deviceIdentifierBase64()), clickURL);
        ai = clickIdentifierOf(clickURL);
        if (ai)
            if (auto timing = GADTimingManager::sharedManager()->newestTimingForCategory(kGADClickTimingCategory))
                timing->setValueForKey(platform::Value(*ai), kGADClickStringKey);
    }
    std::string signal;
    if (GADSignalsProvider::shared()->gad_gmcs(ai, signal)) {
        clickURL += clickURL.find('?') == std::string::npos ? '?' : '&';
        clickURL += signal;
    }
    // Store, maps, video and telephone links and media files only the system can open.
    if (GADWebsiteViewController::isClickToXURL(clickURL, true) || GADWebsiteViewController::hasClickToXExtension(clickURL))
        model = kGADActionModelSystem;

    if (model == kGADActionModelSystem) {
        // Out of the application: through the page's gate, on the reader's tap only.
        web.messageGate()->leaveApp(clickURL, [&] { platform::Application::sharedApplication()->openURL(clickURL); });
    } else if (model == kGADActionModelWebsite) {
        clickTime_ = platform::Clock::now();
        if (auto target = platform::URL::URLWithString(clickURL)) modallyPresentURLInWebsiteView(*target, true);
    }
}

void GADAdViewControllerPrivate::presentPreferenceManagerWithURL(const platform::URL& url) {
    platform::Value parameters = platform::Value::dictionary();
    // Without an encrypted identifier the page still opens, in the reader's language.
    if (platform::Value sealed = GADCrypto::encryptMobileIdentifier(); sealed.isDictionary()) {
        parameters.set("sig", sealed[kGADCryptoEncodedData]);
        parameters.set("inv", sealed[kGADCryptoInitialVectorSeed]);
        parameters.set("vv", sealed[kGADCryptoVersion]);
    }
    if (auto language = requestLanguage()) parameters.set("hl", *language);
    if (auto page = platform::URL::URLWithString(GADUtilities::appendQueryParametersToURL(parameters, url.absoluteString())))
        modallyPresentURLInWebsiteView(*page, false);
}

void GADAdViewControllerPrivate::modallyPresentURLInWebsiteView(const platform::URL& url, bool enableSafari) {
    auto controller = adViewController_.lock();
    if (!websiteViewController_) websiteViewController_ = GADWebsiteViewController::initWithAdViewController(controller);
    websiteViewController_->loadURL(platform::URLRequest(url));
    websiteViewController_->setCanBreakOutToSafari(enableSafari);
    // A delegate that names no presenting controller gets the website view on the key
    // window, where it puts itself when its first load starts.
    std::shared_ptr<platform::ViewController> presenter;
    if (auto delegate = delegate_.lock(); delegate && controller)
        if (auto answer = delegate->viewControllerForModalPresentation(*controller); answer && *answer) presenter = *answer;
    modalViewController_ = presenter;
    websiteViewIsOpen_ = true;
    // Presenting may take the ad's own screen off the window, and this controller with it:
    // everything above is settled first.
    if (presenter) presenter->presentModalViewControllerAnimated(websiteViewController_, true);
}

void GADAdViewControllerPrivate::dismissWebsiteView() {
    if (!websiteViewController_) return;  // nothing is open: nothing to close or report
    if (auto presenter = modalViewController_.lock()) presenter->dismissModalViewControllerAnimated(true);
    else if (websiteViewController_->isViewLoaded()) websiteViewController_->view()->removeFromSuperview();
    modalViewController_.reset();
    websiteViewIsOpen_ = false;
    websiteViewController_.reset();
    if (clickTime_ > 0) storeTimeSinceClick(clickTime_);
    auto controller = adViewController_.lock();
    if (auto delegate = delegate_.lock(); delegate && controller) delegate->adControllerDidCloseWebsiteView(*controller);
}

void GADAdViewControllerPrivate::storeTimeSinceClick(double clickTime) {
    const double milliseconds = (platform::Clock::now() - clickTime) * 1000;
    platform::UserDefaults::standardUserDefaults()->setObjectForKey(platform::Value(platform::format("%.0f", milliseconds)),
                                                                    kGADClickStringKey);
}
