/*
 * Implements the page bridge: one shared MMJSBridge that writes scripts into a web view's page and
 * answers the page's link requests. The scripts carry device data, orientation, expand and
 * collapse events, and acceleration. When this file's statics are initialized, function slots are
 * filled in MedialetsAdPages and MMJSBridgeSeam, so that ad-view code reaches the bridge through
 * those slots. setDelegate keeps a raw pointer beside the delegate for comparing identities.
 * Acceleration goes to every web view in a weak list of observers; a low-pass filter smooths it,
 * and the remainder decides whether the device was shaken.
 */
#include "src/ads/medialets/ads/mm_js_bridge.h"
#include "src/ads/medialets/ads/mm_js_bridge_sound.h"

#include <algorithm>
#include <cmath>

#include "platform/device/battery.h"
#include "platform/device/system_sound.h"
#include "platform/foundation/format.h"
#include "platform/foundation/script_literal.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/device_orientation.h"
#include "src/ads/medialets/ads/medialets_ad_pages.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_js_bridge_seam.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "platform/foundation/log_excerpt.h"
#include "src/ads/medialets/analytics/medialets_logging.h"

namespace {

// A user-defaults key under which setCoreJS stores a replacement page script.
constexpr const char* kCoreJSDefaultsKey = "MMJSBridgeCoreJS";

// The page script, embedded from scripts/mmbridge.js at build time.
constexpr char kBuiltInCoreJS[] = {
#include "medialets/mmbridge_js.inc"
};

// Device, version and ad id texts go into the generated scripts through this function, as
// single-quoted script literals.
std::string quoted(std::string_view text) { return platform::scriptStringLiteral(text, platform::ScriptQuote::Single); }

// Installs the page hooks once, when this file's statics are initialized; sharedInstance names the
// flag.
const bool kHooksInstalled = [] {
    MMJSBridge::installPageHooks();
    return true;
}();

}  // namespace

MedialetsAdViewController* MMJSBridge::pageController(platform::WebView& webView) {
    // The page's controller is the web view's delegate when that delegate is a
    // MedialetsAdViewController; otherwise it is null.
    return dynamic_cast<MedialetsAdViewController*>(webView.delegate().get());
}

void MMJSBridge::installPageHooks() {
    // The bridge answers what the ad view tells an expanding ad's page.
    MedialetsAdPages::installed().tellBridge = [](platform::WebView& webView, MedialetsBridgeNotice notice) {
        auto bridge = MMJSBridge::sharedInstance();
        switch (notice) {
            case MedialetsBridgeNotice::ExpandStart: bridge->setOnExpandStart(webView); break;
            case MedialetsBridgeNotice::ExpandComplete: bridge->setOnExpandComplete(webView); break;
            case MedialetsBridgeNotice::CollapseStart: bridge->setOnCollapseStart(webView); break;
            case MedialetsBridgeNotice::CollapseComplete: bridge->setOnCollapseComplete(webView); break;
        }
    };
    // What the ad view's display and expanded pages ask of the bridge.
    auto& seam = MMJSBridgeSeam::installed();
    // The seam sees the delegate only as a MedialetsAdViewController; a delegate of any other type
    // comes back as an empty pointer.
    seam.delegate = [] {
        return std::weak_ptr<MedialetsAdViewController>(
            std::dynamic_pointer_cast<MedialetsAdViewController>(MMJSBridge::sharedInstance()->delegate()));
    };
    seam.setDelegate = [](std::weak_ptr<MedialetsAdViewController> controller) {
        // Likewise, a controller that is gone or is not an MMJSBridgeDelegate sets a null
        // delegate.
        MMJSBridge::sharedInstance()->setDelegate(std::dynamic_pointer_cast<MMJSBridgeDelegate>(controller.lock()));
    };
    seam.adDismissed = [](MedialetsAdView&) { MMJSBridge::sharedInstance()->adDismissed(); };
    seam.getOrientation = [](platform::WebView& webView, int angle) {
        MMJSBridge::sharedInstance()->getOrientationAngle(webView, angle);
    };
    seam.webViewDidStartLoad = [](platform::WebView& webView) { MMJSBridge::sharedInstance()->webViewDidStartLoad(webView); };
    seam.webViewDidFinishLoad = [](platform::WebView& webView) { MMJSBridge::sharedInstance()->webViewDidFinishLoad(webView); };
    seam.shouldStartLoad = [](platform::WebView& webView, const platform::URLRequest& request,
                              platform::WebViewNavigationType navigationType, MedialetsAdView& adView,
                              const std::string& basePath) {
        return MMJSBridge::sharedInstance()->webViewShouldStartLoadWithRequest(webView, request, navigationType, &adView,
                                                                              basePath);
    };
}

std::shared_ptr<MMJSBridge> MMJSBridge::sharedInstance() {
    (void)kHooksInstalled;
    // Made once, on the first call; the sound player is attached before any caller gets the
    // bridge.
    return platform::Singletons::instance<MMJSBridge>([] {
        auto bridge = std::make_shared<MMJSBridge>();
        bridge->setSoundPlayer(MMJSBridgeSound::soundPlayer());
        return bridge;
    });
}

// The init script is built once here from the device data; webViewInitWithBridgeJS builds it
// again.
MMJSBridge::MMJSBridge() : initJS_(makeInitJS()) {}

MMJSBridge::~MMJSBridge() {
    // Releases the accelerometer only if it still reports to this bridge.
    if (auto accelerometer = accelerometer_.lock()) accelerometer->clearDelegateIfItIs(this);
}

std::string MMJSBridge::coreJS() {
    // A script stored with setCoreJS wins over the built-in one.
    if (auto stored = platform::UserDefaults::standardUserDefaults()->stringForKey(kCoreJSDefaultsKey)) return *stored;
    return std::string(builtInCoreJS());
}

// The array's size is the length, so the included bytes are taken whole, with no search for a
// terminator.
std::string_view MMJSBridge::builtInCoreJS() { return std::string_view(kBuiltInCoreJS, sizeof kBuiltInCoreJS); }

void MMJSBridge::setCoreJS(const std::string& script) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey(platform::Value(script), kCoreJSDefaultsKey);
    // synchronize writes the stored script out at once.
    defaults->synchronize();
}

void MMJSBridge::setDelegate(const std::shared_ptr<MMJSBridgeDelegate>& delegate) {
    delegate_ = delegate;
    // The raw pointer kept beside the delegate serves to compare identities.
    delegateIdentity_ = delegate.get();
}

void MMJSBridge::clearDelegateIfItIs(const MMJSBridgeDelegate* candidate) {
    if (!isDelegate(candidate)) return;
    delegate_.reset();
    delegateIdentity_ = nullptr;
}

std::string MMJSBridge::makeInitJS() const {
    auto manager = MedialetsAnalyticsManager::sharedInstance();
    // Gives Device.init('1.1', model, system version, hashed device id); each text goes through
    // quoted.
    return "Device.init('1.1', " + quoted(MedialetsAnalyticsManager::deviceModel()) + ", " +
           quoted(MedialetsAnalyticsManager::deviceSystemVersion()) + ", " + quoted(manager->md5DeviceID()) + ");";
}

// ---- Page life

void MMJSBridge::webViewDidStartLoad(platform::WebView& webView) { webView.stringByEvaluatingJavaScriptFromString(initJS_); }

// The same init script is sent again once the load has finished, as it was when the load started.
void MMJSBridge::webViewDidFinishLoad(platform::WebView& webView) { webView.stringByEvaluatingJavaScriptFromString(initJS_); }

void MMJSBridge::webViewInitWithBridgeJS(platform::WebView& webView) {
    // Rebuilds the init script from the current device data and forgets every acceleration
    // observer before running the script on the page.
    initJS_ = makeInitJS();
    accelerationObservers_.clear();
    webView.stringByEvaluatingJavaScriptFromString(initJS_);
}

void MMJSBridge::adDismissed() {
    // Called when an ad is dismissed: plays sound with neither argument, forgets all acceleration
    // observers and releases the accelerometer.
    playSound(std::nullopt, std::nullopt);
    accelerationObservers_.clear();
    stopObservingAcceleration();
}

// ---- Native to page

void MMJSBridge::send(platform::WebView& webView, std::string_view logLine, const std::string& script) {
    // Logs the request line, runs the script, then logs an excerpt of what was sent.
    MedialetsLogging::logInternal(logLine);
    webView.stringByEvaluatingJavaScriptFromString(script);
    MedialetsLogging::logInternal("MMJSBridge sent : %@", platform::logExcerpt(script));
}

void MMJSBridge::getLocationForWebView(platform::WebView& webView) {
    const auto& location = MedialetsAnalyticsManager::sharedInstance()->currentLocation();
    // With no known location it sends 0, 0 and a flag of 0; with a location, its coordinates and
    // 1.
    double latitude = location ? location->coordinate().latitude : 0;
    double longitude = location ? location->coordinate().longitude : 0;
    send(webView, "MMJSBridge getting location",
         platform::format("if(Device.Location.set) Device.Location.set('%f','%f','%d');", latitude, longitude,
                          location ? 1 : 0));
}

void MMJSBridge::getBatteryLevel(platform::WebView& webView) {
    send(webView, "MMJSBridge battery level check",
         platform::format("if (Device.BatteryLevel.set) Device.BatteryLevel.set('%f');",
                          platform::Battery::sharedBattery()->level()));
}

void MMJSBridge::getDeviceID(platform::WebView& webView) {
    send(webView, "MMJSBridge Device ID request",
         "if (Device.DeviceID.set) Device.DeviceID.set(" + quoted(MedialetsAnalyticsManager::sharedInstance()->md5DeviceID()) +
             ");");
}

void MMJSBridge::getSDKVersion(platform::WebView& webView) {
    // Version text is the version string, a dot and the build number; for example "2.3" and 17
    // give "2.3.17".
    std::string version = platform::format("%@.%d", MedialetsAnalyticsManager::versionString(),
                                           MedialetsAnalyticsManager::buildNumber());
    send(webView, "MMJSBridge SDK Version request", "if (Device.SDKVersion.set) Device.SDKVersion.set(" + quoted(version) + ");");
}

void MMJSBridge::getadID(platform::WebView& webView) {
    MedialetsAdViewController* controller = pageController(webView);
    // An unknown controller or a missing ad sends an empty id.
    std::string adID = controller && controller->ad() ? controller->ad()->adID.value_or("") : "";
    send(webView, "MMJSBridge adID request", "if (Device.AdData.adID.set) Device.AdData.adID.set(" + quoted(adID) + ");");
}

void MMJSBridge::getOrientationAngle(platform::WebView& webView, int angle) {
    // Adds the flip from initOrientation and maps 270 to -90. For example, 90 with a flip of 180
    // gives 270, sent as -90; with no flip 90 is sent as it is.
    int sent = angle + flip_;
    if (sent == 270) sent = -90;
    send(webView, "MMJSBridge Orientation update",
         platform::format("if (Device.Orientation.set) Device.Orientation.set('%d');", sent));
}

void MMJSBridge::setOnExpandStart(platform::WebView& webView) {
    send(webView, "MMJSBridge onExpandStart callback",
         "if (Device.AdData.onExpandStart.set) Device.AdData.onExpandStart.set();");
}

void MMJSBridge::setOnExpandComplete(platform::WebView& webView) {
    send(webView, "MMJSBridge onExpandComplete callback",
         "if (Device.AdData.onExpandComplete.set) Device.AdData.onExpandComplete.set();");
}

void MMJSBridge::setOnCollapseStart(platform::WebView& webView) {
    // Unlike the expand callbacks, the collapse ones are called without first checking that the
    // page defines them.
    send(webView, "MMJSBridge onCollapseStart callback", "Device.AdData.onCollapseStart.set();");
}

void MMJSBridge::setOnCollapseComplete(platform::WebView& webView) {
    send(webView, "MMJSBridge onCollapseComplete callback", "Device.AdData.onCollapseComplete.set();");
}

int MMJSBridge::initOrientation() {
    // The flip is reset on every call and only PortraitUpsideDown sets it (to 180); the return
    // value is the current angle.
    flip_ = 0;
    switch (platform::deviceOrientation()) {
        case platform::DeviceOrientation::PortraitUpsideDown: flip_ = 180; return 180;
        case platform::DeviceOrientation::LandscapeLeft: return 90;
        case platform::DeviceOrientation::LandscapeRight: return -90;
        default: return 0;
    }
}

void MMJSBridge::vibrate() { platform::playSystemSound(platform::kSystemSoundVibrate); }

// ---- Acceleration

bool MMJSBridge::isObservingAcceleration(const platform::WebView& webView) const {
    // An observer whose view no longer exists never matches.
    return std::any_of(accelerationObservers_.begin(), accelerationObservers_.end(),
                       [&](const auto& weak) { return weak.lock().get() == &webView; });
}

void MMJSBridge::observeAccelerationForWebView(platform::WebView& webView, bool start, double frequency,
                                               double shakeThreshold, double filteringFactor) {
    // With start false, this view is removed and then the accelerometer is released.
    if (!start) {
        removeAccelerationObserver(webView);
        stopObservingAcceleration();
        return;
    }
    // A view is listed only once; a repeated start only resets the filter and its settings.
    if (!isObservingAcceleration(webView)) accelerationObservers_.push_back(webView.selfView());
    // Each start zeroes the smoothed values and takes a new threshold and factor, which all
    // observing views share.
    rollingX_ = rollingY_ = rollingZ_ = 0;
    shakeThreshold_ = shakeThreshold;
    filteringFactor_ = filteringFactor;
    auto accelerometer = platform::Accelerometer::sharedAccelerometer();
    // A frequency of 0 means an interval of 1/40 s, that is 40 updates a second; any other value
    // is used as the interval itself.
    accelerometer->setUpdateInterval(frequency == 0 ? 1.0 / 40 : frequency);
    accelerometer->setDelegate(shared_from_this());
    accelerometer_ = accelerometer;
}

void MMJSBridge::removeAccelerationObserver(platform::WebView& webView) {
    // The same pass also drops views that no longer exist.
    std::erase_if(accelerationObservers_, [&](const auto& weak) {
        auto view = weak.lock();
        return !view || view.get() == &webView;
    });
    // Once no observer remains, the accelerometer is released.
    if (accelerationObservers_.empty()) stopObservingAcceleration();
}

void MMJSBridge::stopObservingAcceleration() {
    // Clears the accelerometer's delegate only while it is still this bridge.
    if (auto accelerometer = accelerometer_.lock()) accelerometer->clearDelegateIfItIs(this);
}

void MMJSBridge::accelerometerDidAccelerate(platform::Accelerometer&, const platform::Acceleration& a) {
    if (accelerationObservers_.empty()) return;
    // Low-pass filter. For example, with a factor of 0.1, a rolling x of 0 and a reading of 1.0,
    // the rolling x becomes 0.1.
    rollingX_ = a.x * filteringFactor_ + rollingX_ * (1 - filteringFactor_);
    rollingY_ = a.y * filteringFactor_ + rollingY_ * (1 - filteringFactor_);
    rollingZ_ = a.z * filteringFactor_ + rollingZ_ * (1 - filteringFactor_);
    // The remainder is the reading minus the rolling value. A remainder longer than
    // shakeThreshold_ adds the shake callback to the same script; for example, remainders 0.9, 0,
    // 0 against a threshold of 0.5 count as a shake.
    double highX = a.x - rollingX_, highY = a.y - rollingY_, highZ = a.z - rollingZ_;
    bool shaken = std::sqrt(highX * highX + highY * highY + highZ * highZ) > shakeThreshold_;
    std::string script = platform::format(
        "if (Device.Acceleration._callback) Device.Acceleration._callback('%f','%f','%f','%f','%f','%f');%@", a.x, a.y, a.z,
        rollingX_, rollingY_, rollingZ_,
        shaken ? "if (Device.Acceleration.shakeCallback) Device.Acceleration.shakeCallback();" : "");
    // A page's script may stop observing, so the list is walked as it stood.
    auto observers = accelerationObservers_;
    // Views that are gone, or are not web views, are skipped.
    for (const auto& weak : observers)
        if (auto view = std::dynamic_pointer_cast<platform::WebView>(weak.lock()))
            view->stringByEvaluatingJavaScriptFromString(script);
}
