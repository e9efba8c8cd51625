/*
 * Carries each library question and event to the host's AdMobDelegate, trying the operation's
 * current form, then its deprecated form, then a built-in default. Value queries lock the weak
 * delegate and banner on each call, so a delegate that is gone yields the defaults and not a
 * failure. Targeting answers are turned into strings and gathered into the request's demographic
 * dictionary. Events pass through onMainThread, which holds the wrapper alive while the delegate
 * runs. Full-screen events tell the flex ad on show before the delegate.
 */
#include "src/ads/admob/admob_delegate_wrapper.h"

#include <cmath>

#include "platform/device/device.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/numeric_compare.h"
#include "platform/foundation/run_loop.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_controller.h"
#include "src/ads/admob/flex/admob_flex_ad.h"
#include "src/ads/admob/admob_servers.h"
#include "src/ads/admob/admob_view.h"

namespace {

// A point this close to (0, 0) on both axes is taken for "no location".
constexpr double kNoLocationRadius = 0.001;

}  // namespace

std::shared_ptr<AdMobDelegateWrapper> AdMobDelegateWrapper::create(std::weak_ptr<AdMobDelegate> delegate,
                                                                   std::weak_ptr<AdMobView> adView) {
    // The constructor is private and the wrapper must be owned by a shared_ptr from the start,
    // because onMainThread relies on shared_from_this.
    std::shared_ptr<AdMobDelegateWrapper> wrapper(new AdMobDelegateWrapper());
    wrapper->delegate_ = std::move(delegate);
    wrapper->adView_ = std::move(adView);
    return wrapper;
}

// ---- value queries

std::string AdMobDelegateWrapper::publisherId() {
    auto d = delegate();
    if (d) {
        // The deprecated form is asked only when the current one answers nothing; a delegate with
        // neither gets the logged requirement and an empty string.
        if (auto id = d->publisherIdForAd(adView())) return *id;
        if (auto id = d->publisherId()) {
            platform::log("<AdMob> -publisherId has been deprecated and can be deleted from your code.  "
                          "-publisherIdForAd:(AdMobView *)adView is used instead.");
            return *id;
        }
    }
    platform::log("<AdMob> Must implement required method -publisherIdForAd:(AdMobView *)adView in your delegate.");
    return std::string();
}

std::shared_ptr<platform::ViewController> AdMobDelegateWrapper::currentViewController() {
    // Systems before 3.0 present landing pages without one.
    if (platform::compareNumerically("3.0", platform::Device::currentDevice()->systemVersion()) > 0) return nullptr;
    auto d = delegate();
    if (d) {
        if (auto controller = d->currentViewControllerForAd(adView())) return *controller;
        if (auto controller = d->currentViewController()) {
            platform::log("<AdMob> -currentViewController has been deprecated and can be deleted from your code.  "
                          "-currentViewControllerForAd:(AdMobView *)adView is used instead.");
            return *controller;
        }
    }
    platform::log("<AdMob> Must implement required method -currentViewControllerForAd:(AdMobView *)adView in your "
                  "delegate.");
    return nullptr;
}

platform::Color AdMobDelegateWrapper::primaryTextColor() {
    if (auto d = delegate()) {
        if (auto color = d->primaryTextColorForAd(adView())) return *color;
        if (auto color = d->primaryTextColor()) {
            platform::log("<AdMob> The delegate method primaryTextColor has been replaced by "
                          "primaryTextColorForAd:(AdMobView *)adView.  Please update your code.");
            return *color;
        }
    }
    // A delegate that answers neither form gets white.
    return platform::Color::whiteColor();
}

platform::Color AdMobDelegateWrapper::secondaryTextColor() {
    if (auto d = delegate()) {
        if (auto color = d->secondaryTextColorForAd(adView())) return *color;
        if (auto color = d->secondaryTextColor()) {
            platform::log("<AdMob> The delegate method secondaryTextColor has been replaced by "
                          "secondaryTextColorForAd:(AdMobView *)adView.  Please update your code.");
            return *color;
        }
    }
    // Falls back to the primary color, so a delegate that gives neither text color gets white for
    // both.
    return primaryTextColor();
}

platform::Color AdMobDelegateWrapper::adBackgroundColor() {
    if (auto d = delegate()) {
        if (auto color = d->adBackgroundColorForAd(adView())) return *color;
        if (auto color = d->adBackgroundColor()) {
            platform::log("<AdMob> The delegate method adBackgroundColor has been replaced by "
                          "adBackgroundColorForAd:(AdMobView *)adView.  Please update your code.");
            return *color;
        }
    }
    // A fixed opaque color is used when neither background form answers.
    return platform::Color::colorWithRedGreenBlueAlpha(0.443, 0.514, 0.631, 1.0);
}

std::optional<std::string> AdMobDelegateWrapper::testAdAction() {
    auto d = delegate();
    if (!d) return std::nullopt;
    // Unlike the color queries, falling back to the deprecated form here logs no notice.
    if (auto action = d->testAdActionForAd(adView())) return action;
    return d->testAdAction();
}

std::string AdMobDelegateWrapper::adserverEndpoint() {
    if (auto d = delegate())
        if (auto endpoint = d->adserverEndpoint()) return *endpoint;
    // The delegate's endpoint, when given, replaces the library's ad source URL outright.
    return AdMobServers::adSourceURL();
}

std::optional<std::string> AdMobDelegateWrapper::searchString() {
    auto d = delegate();
    return d ? d->searchString() : std::nullopt;
}
std::optional<std::string> AdMobDelegateWrapper::keywords() {
    auto d = delegate();
    return d ? d->keywords() : std::nullopt;
}
std::optional<std::string> AdMobDelegateWrapper::gender() {
    auto d = delegate();
    return d ? d->gender() : std::nullopt;
}
std::optional<std::string> AdMobDelegateWrapper::areaCode() {
    auto d = delegate();
    return d ? d->areaCode() : std::nullopt;
}
std::optional<std::string> AdMobDelegateWrapper::postalCode() {
    auto d = delegate();
    return d ? d->postalCode() : std::nullopt;
}
std::optional<std::vector<std::string>> AdMobDelegateWrapper::testDevices() {
    auto d = delegate();
    return d ? d->testDevices() : std::nullopt;
}

std::optional<std::string> AdMobDelegateWrapper::dateOfBirthString() {
    auto d = delegate();
    auto date = d ? d->dateOfBirth() : std::nullopt;
    if (!date) return std::nullopt;
    // Only the day is sent; the time of day is dropped by the pattern.
    return platform::DateFormatter("yyyyMMdd").stringFromDate(*date);
}

std::optional<std::string> AdMobDelegateWrapper::locationTimestampString() {
    auto d = delegate();
    auto date = d ? d->locationTimestamp() : std::nullopt;
    if (!date) return std::nullopt;
    // "%f" writes six decimals, so a timestamp 1.5 s after 1970 becomes "1.500000".
    return platform::format("%f", date->timeIntervalSince1970());
}

std::optional<std::string> AdMobDelegateWrapper::locationString() {
    auto d = delegate();
    if (!d) return std::nullopt;
    // These notices depend only on whether the retired questions are implemented, and are logged
    // on every call, before any coordinates are read.
    if (d->implementsMayAskForLocation())
        platform::log("<AdMob> -(BOOL)mayAskForLocation has been deprecated.  Implement -(double)locationLatitude, "
                      "-(double)locationLongitude, and -(NSDate *)locationTimestamp instead.");
    if (d->implementsLocation())
        platform::log("<AdMob> -(CLLocation *)location has been deprecated.  Implement -(double)locationLatitude, "
                      "-(double)locationLongitude, and -(NSDate *)locationTimestamp instead.");
    auto latitude = d->locationLatitude();
    auto longitude = d->locationLongitude();
    // Both coordinates are needed; a latitude alone sends nothing.
    if (!latitude || !longitude) return std::nullopt;
    // Points within 0.001 of (0, 0) on both axes count as no location: (0.0005, -0.0008) gives
    // none, while (0.0005, 12.3) gives "0.000500,12.300000".
    if (std::fabs(*latitude) <= kNoLocationRadius && std::fabs(*longitude) <= kNoLocationRadius) return std::nullopt;
    return platform::format("%f,%f", *latitude, *longitude);
}

platform::Value AdMobDelegateWrapper::userDemographicInfo() {
    platform::Value info = platform::Value::dictionary();
    if (auto location = locationString()) {
        info.set("d[coord]", *location);
        // The timestamp is sent only alongside coordinates; a timestamp without a location is
        // dropped.
        if (auto timestamp = locationTimestampString()) info.set("d[coord_timestamp]", *timestamp);
    }
    if (auto value = postalCode()) info.set("d[pc]", *value);
    if (auto value = areaCode()) info.set("d[ac]", *value);
    if (auto value = gender()) info.set("d[gender]", *value);
    if (auto value = dateOfBirthString()) info.set("d[dob]", *value);
    return info;
}

std::shared_ptr<AdMobFlexAd> AdMobDelegateWrapper::flexAd() {
    auto view = adView();
    if (!view) return nullptr;
    auto controller = view->controller();
    auto ad = controller ? controller->currentlyDisplayedAd() : nullptr;
    // Any missing link (banner, controller, ad on show, or its flex ad) makes the answer null.
    return ad ? ad->flexAd() : nullptr;
}

// ---- events

void AdMobDelegateWrapper::onMainThread(const std::function<void()>& event) {
    // Holding self keeps the wrapper alive even if the delegate releases the banner, and so the
    // controller that owns us, during the call.
    auto self = shared_from_this();  // a delegate may let the banner (and us) go inside the call
    // Capturing by reference holds up only because invoke runs the block before returning, waiting
    // when called off the main thread.
    platform::RunLoop::main().invoke([&] { event(); });
}

void AdMobDelegateWrapper::adEvent(bool (AdMobDelegate::*selector)(const AdMobDelegate::AdView&)) {
    onMainThread([&] {
        // The delegate's true or false answer is not used for these four events, which have no
        // deprecated form.
        if (auto d = delegate()) (d.get()->*selector)(adView());
    });
}

void AdMobDelegateWrapper::fullScreenEvent(void (AdMobFlexAd::*flexSelector)(),
                                           bool (AdMobDelegate::*current)(const AdMobDelegate::AdView&),
                                           bool (AdMobDelegate::*deprecated)(), const char* notice) {
    onMainThread([&] {
        // The flex ad hears the event first, whether or not a delegate is still there.
        if (auto flex = flexAd()) (flex.get()->*flexSelector)();
        auto d = delegate();
        if (!d) return;
        // A current form that answers true ends the event; the deprecated form is tried only when
        // the current one answers false.
        if ((d.get()->*current)(adView())) return;
        // The notice is logged only when the deprecated form reports that it handled the event.
        if ((d.get()->*deprecated)()) platform::log("%@", notice);
    });
}

void AdMobDelegateWrapper::didReceiveAd() { adEvent(&AdMobDelegate::didReceiveAd); }
void AdMobDelegateWrapper::didFailToReceiveAd() { adEvent(&AdMobDelegate::didFailToReceiveAd); }
void AdMobDelegateWrapper::didReceiveRefreshedAd() { adEvent(&AdMobDelegate::didReceiveRefreshedAd); }
void AdMobDelegateWrapper::didFailToReceiveRefreshedAd() { adEvent(&AdMobDelegate::didFailToReceiveRefreshedAd); }

void AdMobDelegateWrapper::willPresentFullScreenModal() {
    fullScreenEvent(&AdMobFlexAd::willPresentFullScreenModal, &AdMobDelegate::willPresentFullScreenModalFromAd,
                    &AdMobDelegate::willPresentFullScreenModal,
                    "<AdMob> The delegate method willPresentFullScreenModal has been replaced by "
                    "willPresentFullScreenModalFromAd:(AdMobView *)adView.  Please update your code.");
}

void AdMobDelegateWrapper::didPresentFullScreenModal() {
    fullScreenEvent(&AdMobFlexAd::didPresentFullScreenModal, &AdMobDelegate::didPresentFullScreenModalFromAd,
                    &AdMobDelegate::didPresentFullScreenModal,
                    "<AdMob> The delegate method didPresentFullScreenModal has been replaced by "
                    "didPresentFullScreenModalFromAd:(AdMobView *)adView.  Please update your code.");
}

void AdMobDelegateWrapper::willDismissFullScreenModal() {
    fullScreenEvent(&AdMobFlexAd::willDismissFullScreenModal, &AdMobDelegate::willDismissFullScreenModalFromAd,
                    &AdMobDelegate::willDismissFullScreenModal,
                    "<AdMob> The delegate method willDismissFullScreenModal has been replaced by "
                    "willDismissFullScreenModalFromAd:(AdMobView *)adView.  Please update your code.");
}

void AdMobDelegateWrapper::didDismissFullScreenModal() {
    fullScreenEvent(&AdMobFlexAd::didDismissFullScreenModal, &AdMobDelegate::didDismissFullScreenModalFromAd,
                    &AdMobDelegate::didDismissFullScreenModal,
                    "<AdMob> The delegate method didDismissFullScreenModal has been replaced by "
                    "didDismissFullScreenModalFromAd:(AdMobView *)adView.  Please update your code.");
}

void AdMobDelegateWrapper::applicationWillTerminate() {
    // Both member pointers are spelled alike, but the parameter types pick the overload: the
    // AdView form for current and the no-argument form for deprecated.
    fullScreenEvent(&AdMobFlexAd::applicationWillTerminate, &AdMobDelegate::applicationWillTerminateFromAd,
                    &AdMobDelegate::applicationWillTerminateFromAd,
                    "<AdMob> The delegate method applicationWillTerminateFromAd has been replaced by "
                    "applicationWillTerminateFromAd:(AdMobView *)adView.  Please update your code.");
}
