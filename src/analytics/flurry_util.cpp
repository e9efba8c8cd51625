/*
 * Keeps an error-logging switch that starts off at each launch, and turns caught exceptions and
 * error objects into "Flurry: " log lines only while the switch is on. handleException rethrows
 * the captured exception to sort it by type. Platform exceptions log their name, reason and user
 * info, platform errors go to the error overload, and other standard exceptions log their text.
 * Anything else logs a fixed line. The rest test an orientation string for landscape, ignoring
 * case, and choose fixed bounds from it.
 */
#include "src/analytics/flurry_util.h"

#include <atomic>

#include "platform/foundation/exception.h"
#include "platform/foundation/log.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/ui/view.h"

namespace {

// The switch lasts one launch.
struct ErrorLogSwitch {
    // Atomic so that handleException can read it on any thread while another thread sets it.
    std::atomic<bool> on{false};
};

ErrorLogSwitch& errorLogSwitch() {
    return *platform::Singletons::instance<ErrorLogSwitch>([] { return std::make_shared<ErrorLogSwitch>(); });
}

constexpr const char* kRule = "Flurry: -----------------------------------------";

}  // namespace

void FlurryUtil::setShowErrorInLogEnabled(bool enabled) { errorLogSwitch().on = enabled; }

bool FlurryUtil::showErrorInLogEnabled() { return errorLogSwitch().on; }

void FlurryUtil::handleException(const std::exception_ptr& caught) {
    // A null exception_ptr logs nothing. The switch is checked before the rethrow, so nothing is
    // rethrown while logging is off.
    if (!caught || !showErrorInLogEnabled()) return;
    try {
        std::rethrow_exception(caught);
    } catch (const platform::Exception& e) {
        platform::logLine("Flurry: Caught Exception in Flurry Analytics Code");
        platform::logLine(kRule);
        platform::log("Flurry: Name:%@ Reason:%@", e.name(), e.reason());
        platform::log("Flurry: %@", e.userInfo());
    } catch (const platform::Error& error) {
        // A platform::Error thrown as an exception is logged with the same lines as one passed in
        // directly.
        handleException(error);
    } catch (const std::exception& e) {
        platform::logLine("Flurry: Caught Error in Flurry Analytics Code");
        platform::log("Flurry: %@", std::string(e.what()));
    } catch (...) {
        platform::logLine("Flurry: Caught Error in Flurry Analytics Code");
        platform::logLine("Flurry: an exception of an unknown kind");
    }
}

void FlurryUtil::handleException(const platform::Error& error) {
    if (!showErrorInLogEnabled()) return;
    platform::logLine("Flurry: Caught Error in Flurry Analytics Code");
    platform::logLine(kRule);
    platform::log("Flurry: Code:%d Domain:%@", error.code, error.domain);
    platform::log("Flurry: %@", error.userInfo);
}

void FlurryUtil::removeViewFromSuperview(const std::shared_ptr<platform::View>& view) {
    if (view) view->removeFromSuperview();
}

bool FlurryUtil::canvasInLandscapeLeft(const std::optional<std::string>& orientation) {
    return orientation && platform::equalsIgnoringCase(*orientation, "landscapeLeft");
}

bool FlurryUtil::canvasInLandscapeRight(const std::optional<std::string>& orientation) {
    return orientation && platform::equalsIgnoringCase(*orientation, "landscapeRight");
}

bool FlurryUtil::canvasInLandscape(const std::optional<std::string>& orientation) {
    return canvasInLandscapeLeft(orientation) || canvasInLandscapeRight(orientation);
}

platform::Rect FlurryUtil::screenBounds(const std::optional<std::string>& orientation) {
    // Fixed sizes, not read from the screen: "LANDSCAPELEFT" gives 480 by 320, and nullopt gives
    // 320 by 480.
    return canvasInLandscape(orientation) ? platform::Rect{0, 0, 480, 320} : platform::Rect{0, 0, 320, 480};
}
