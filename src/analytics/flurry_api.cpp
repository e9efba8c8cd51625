/*
 * Implements the FlurryAPI facade. Each call runs its body inside runGuarded and either forwards
 * to the current FlurrySession or reads and writes the process-wide ApiState. ApiState lives in
 * platform::Singletons and is reached through read/write helpers that hold a shared_ptr to it and
 * lock its mutex, so upload threads see whole values. startSession sets up the heartbeat, ad
 * caches, parser and a new session, then registers the lifecycle observers once. Those observers
 * afterwards drive pauseSession, resumeSession and endSession. The ad calls reuse or build banners
 * through FlurryAdAssignment and FlurryAdParser.
 */
#include "src/analytics/flurry_api.h"

#include <mutex>

#include "platform/foundation/format.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/responder_description.h"
#include "src/analytics/ads/flurry_ad.h"
#include "src/analytics/ads/flurry_ad_assignment.h"
#include "src/analytics/ads/flurry_ad_canvas_view_controller.h"
#include "src/analytics/ads/flurry_ad_parser.h"
#include "src/analytics/ads/flurry_ad_view.h"
#include "src/analytics/flurry_ad_impression.h"
#include "src/analytics/flurry_ad_side.h"
#include "src/analytics/flurry_conversions.h"
#include "src/analytics/flurry_heart_beater.h"
#include "src/analytics/flurry_location.h"
#include "src/analytics/flurry_page_view_delegate.h"
#include "src/analytics/flurry_protocol_data.h"
#include "src/analytics/flurry_session.h"
#include "src/analytics/flurry_session_uploads.h"
#include "src/analytics/flurry_util.h"

namespace {

// A pause longer than this ends the session at the next activation.
constexpr std::int64_t kResumeWithinMillis = 10000;
// Interval, in seconds, passed to the heartbeat when a session starts.
constexpr double kHeartBeatSeconds = 1.0;

// The facade's process-wide values; a relaunch starts them afresh.
struct ApiState {
    std::mutex mutex;  // the addresses and switches are read from upload threads too
    std::string apiKey;
    bool appCircleEnabled = false;
    // The addresses take their setting values when the state is made. A setter overrides them only
    // until the singletons make a fresh state.
    std::string serverURL = platform::Settings::value(kFlurryServerURLSetting);
    std::string canvasURL = platform::Settings::value(kFlurryCanvasURLSetting);
    std::string landscapeCanvasURL = platform::Settings::value(kFlurryLandscapeCanvasURLSetting);
    std::string appStoreURL = platform::Settings::value(kFlurryAppStoreURLSetting);
    std::optional<platform::Date> pauseTime;
    // Owns the lifecycle observations; set by the first start only, so a second start
    // does not make every pause, resume and end run twice.
    std::shared_ptr<int> lifecycleObserver;
};

// Returns a shared_ptr rather than a reference, so each caller keeps the state alive while it uses
// it, even if the singletons are emptied meanwhile.
std::shared_ptr<ApiState> heldState() {
    return platform::Singletons::instance<ApiState>([] { return std::make_shared<ApiState>(); });
}

// Upload threads read the addresses while a relaunch may drop the state: the access holds it.
template <class T>
T read(T ApiState::*field) {
    // Returns a copy taken under the lock, so no caller holds a reference into the state after the
    // lock is released.
    auto s = heldState();
    std::lock_guard lock(s->mutex);
    return (*s).*field;
}

template <class T>
void write(T ApiState::*field, T value) {
    // The value is moved in under the lock, so read() never sees a half-assigned string or
    // optional.
    auto s = heldState();
    std::lock_guard lock(s->mutex);
    (*s).*field = std::move(value);
}

// Runs `forward` on the current session, when there is one, inside the catch-all.
template <class Forward>
void onCurrentSession(Forward&& forward) {
    // A missing session skips the forward silently. Anything thrown by the lookup or the forward
    // is caught by runGuarded.
    runGuarded([&] {
        if (auto session = FlurrySession::currentSession()) forward(*session);
    });
}

void observeLifecycle() {
    auto held = heldState();
    ApiState& s = *held;
    {
        std::lock_guard lock(s.mutex);
        // The check and the set happen in one locked block, so two concurrent starts register the
        // observers at most once.
        if (s.lifecycleObserver) return;
        s.lifecycleObserver = std::make_shared<int>(0);
    }
    // Registration runs outside the lock. The shared int is used only as the owner token passed to
    // addObserver.
    auto& center = platform::NotificationCenter::defaultCenter();
    // Each notification calls back into the public facade, so the guarded wrappers also cover the
    // lifecycle paths.
    center.addObserver(s.lifecycleObserver, platform::kApplicationWillTerminateNotification, nullptr,
                       [](const platform::Notification&) { FlurryAPI::endSession(); });
    center.addObserver(s.lifecycleObserver, platform::kApplicationWillResignActiveNotification, nullptr,
                       [](const platform::Notification&) { FlurryAPI::pauseSession(); });
    center.addObserver(s.lifecycleObserver, platform::kApplicationDidBecomeActiveNotification, nullptr,
                       [](const platform::Notification&) { FlurryAPI::resumeSession(); });
}

}  // namespace

// ---- Session control

void FlurryAPI::startSession(const std::string& apiKey) {
    runGuarded([&] {
        // Stored first because createAndSendSession reads the key back from ApiState rather than
        // taking it as an argument.
        write(&ApiState::apiKey, apiKey);
        FlurryHeartBeater::createAndStartInstance(kHeartBeatSeconds);
        flurry_ad_side::setUpCaches(apiKey);
        flurry_ad_side::loadStoredParser();
        createAndSendSession();
        // Runs last, after a session exists. Later starts find the observer token already set and
        // skip the registration.
        observeLifecycle();
    });
}

std::shared_ptr<platform::LocationManager> FlurryAPI::startSessionWithLocationServices(const std::string& apiKey) {
    // The location search is started before the session. An exception anywhere makes runGuarded
    // return null instead of the manager.
    return runGuarded([&] {
        auto location = FlurryLocation::sharedInstance();
        location->get();
        startSession(apiKey);
        return location->locationManager();
    });
}

void FlurryAPI::createAndSendSession() {
    runGuarded([] {
        // Uses the stored key, which lets resumeSession start a new session without being given
        // one.
        FlurrySession::createActiveFlurrySession(read(&ApiState::apiKey));
        flurry_uploads::startUploadForAppCircle();
    });
}

void FlurryAPI::pauseSession() {
    runGuarded([] {
        // Stamped before the session work, so the pause measured by resumeSession includes it.
        write(&ApiState::pauseTime, std::optional<platform::Date>(platform::Date::now()));
        if (auto session = FlurrySession::currentSession()) {
            session->pauseSession();
            // After pausing, the current session is ended with both flags false. Then the stored
            // sessions are sent for the pause.
            session->endSessionAndSendRemoveCurrentSession(false, false);
        }
        FlurrySession::sendSessionsToServerForSessionPause();
    });
}

void FlurryAPI::resumeSession() {
    runGuarded([] {
        // The pause time stays: a later activation without a pause measures from it again.
        std::int64_t paused = FlurryProtocolData::timeIntervalFromTo(read(&ApiState::pauseTime), platform::Date::now());
        auto session = FlurrySession::currentSession();
        // Example: a pause of 12,000 ms exceeds 10,000, so the current session is saved and a new
        // one is created and sent. A pause of exactly 10,000 ms resumes the same session.
        if (paused > kResumeWithinMillis) {
            if (session) session->saveSession();
            // createAndSendSession has its own runGuarded, nested inside this one.
            createAndSendSession();
        } else if (session) {
            session->resumeSession();
        }
    });
}

void FlurryAPI::endSession() {
    onCurrentSession([](FlurrySession& session) { session.endSession(); });
}

void FlurryAPI::setSessionReportsOnCloseEnabled(bool enabled) {
    onCurrentSession([&](FlurrySession& session) { session.setSessionReportsOnCloseEnabled(enabled); });
}

// ---- Recording

void FlurryAPI::logEvent(const std::string& name) { logEventWithParametersTimed(name, platform::Value(), false); }

void FlurryAPI::logEventWithParameters(const std::string& name, const platform::Value& parameters) {
    logEventWithParametersTimed(name, parameters, false);
}

void FlurryAPI::logEventTimed(const std::string& name, bool timed) {
    logEventWithParametersTimed(name, platform::Value(), timed);
}

// All four log variants land here. Absent parameters arrive as a default platform::Value, and
// without a current session the event is dropped.
void FlurryAPI::logEventWithParametersTimed(const std::string& name, const platform::Value& parameters, bool timed) {
    onCurrentSession([&](FlurrySession& session) { session.recordEventWithParametersTimed(name, parameters, timed); });
}

void FlurryAPI::endTimedEvent(const std::string& name) {
    onCurrentSession([&](FlurrySession& session) { session.endTimedEvent(name); });
}

void FlurryAPI::logErrorMessageException(const std::string& errorId, const std::string& message,
                                         const platform::Exception* exception) {
    onCurrentSession([&](FlurrySession& session) {
        // With an exception the text is its name and reason joined by ": ". A null pointer gives
        // the literal "nil".
        std::string text = exception ? platform::format("%@: %@", exception->name(), exception->reason()) : "nil";
        session.recordErrorMessageExceptionString(errorId, message, text);
    });
}

void FlurryAPI::logErrorMessageError(const std::string& errorId, const std::string& message,
                                     const platform::Error* error) {
    onCurrentSession([&](FlurrySession& session) {
        std::string text = "nil";
        if (error) {
            // The failure reason is looked up only when userInfo is a dictionary. Otherwise a
            // default Value is formatted in its place.
            platform::Value reason =
                error->userInfo.isDictionary() ? error->userInfo.asDictionary().get("NSLocalizedFailureReason") : platform::Value();
            text = platform::format("%@: %@", error->localizedDescription(), reason);
        }
        session.recordErrorMessageExceptionString(errorId, message, text);
    });
}

void FlurryAPI::countPageView() {
    onCurrentSession([](FlurrySession& session) { session.maybeIncrementPageView(); });
}

std::shared_ptr<FlurryPageViewDelegate> FlurryAPI::countPageViews(const std::shared_ptr<platform::ViewController>& controller) {
    // Not a session forward: the delegate is created even when there is no current session.
    return runGuarded([&] { return FlurryPageViewDelegate::createDelegateOnTarget(controller); });
}

void FlurryAPI::setLocation(const platform::Location& location) {
    onCurrentSession([&](FlurrySession& session) { session.setLocation(location); });
}

void FlurryAPI::setUserID(const std::optional<std::string>& userID) {
    onCurrentSession([&](FlurrySession& session) { session.setUserID(userID); });
}

void FlurryAPI::setAge(long age) {
    onCurrentSession([&](FlurrySession& session) { session.setAge(age); });
}

void FlurryAPI::setGender(const std::optional<std::string>& gender) {
    onCurrentSession([&](FlurrySession& session) { session.setGender(gender); });
}

void FlurryAPI::setAppVersion(const std::optional<std::string>& version) {
    onCurrentSession([&](FlurrySession& session) { session.setAppVersion(version); });
}

void FlurryAPI::setEventLoggingEnabled(bool enabled) {
    onCurrentSession([&](FlurrySession& session) { session.setEventLoggingEnabled(enabled); });
}

// ---- Switches and addresses

void FlurryAPI::setShowErrorInLogEnabled(bool enabled) { FlurryUtil::setShowErrorInLogEnabled(enabled); }
// The switches and addresses go through ApiState's lock and are not wrapped in runGuarded, so they
// can be called from upload threads.
void FlurryAPI::setAppCircleEnabled(bool enabled) { write(&ApiState::appCircleEnabled, enabled); }
bool FlurryAPI::appCircleEnabled() { return read(&ApiState::appCircleEnabled); }
void FlurryAPI::setServerURL(std::string url) { write(&ApiState::serverURL, std::move(url)); }
std::string FlurryAPI::serverURL() { return read(&ApiState::serverURL); }
void FlurryAPI::setCanvasURL(std::string url) { write(&ApiState::canvasURL, std::move(url)); }
std::string FlurryAPI::canvasURL() { return read(&ApiState::canvasURL); }
void FlurryAPI::setLandscapeCanvasURL(std::string url) { write(&ApiState::landscapeCanvasURL, std::move(url)); }
std::string FlurryAPI::landscapeCanvasURL() { return read(&ApiState::landscapeCanvasURL); }
void FlurryAPI::setAppStoreURL(std::string url) { write(&ApiState::appStoreURL, std::move(url)); }
std::string FlurryAPI::appStoreURL() { return read(&ApiState::appStoreURL); }

// ---- Ad side

std::shared_ptr<platform::View> FlurryAPI::getHookXLocYLocViewAttachToViewOrientationCanvasOrientationAutoRefresh(
    const std::string& hook, double x, double y, const std::shared_ptr<platform::View>& parent, bool attachToView,
    const std::string& orientation, const std::string& canvasOrientation, bool autoRefresh) {
    return runGuarded([&]() -> std::shared_ptr<platform::View> {
        // The check runs before any banner is made. When AppCircle is disabled, the alert is the
        // only effect.
        if (!appCircleEnabled()) {
            auto alert = std::make_shared<platform::AlertView>(
                "", "AppCircle is disabled. Please enable AppCircle from Flurry SDK before using AppCircle banners.",
                std::weak_ptr<platform::AlertViewDelegate>(), "Cancel", std::vector<std::string>{});
            alert->show();
            return nullptr;
        }
        // Without a parent view the name is nullopt. The lookup and the registration then use the
        // hook with no parent name.
        std::optional<std::string> parentName = parent ? std::optional<std::string>(platform::responderDescription(*parent)) : std::nullopt;
        auto assignment = FlurryAdAssignment::instance();
        if (assignment)
            if (auto banner = assignment->assignedBannerParentName(hook, parentName)) return banner;
        auto parser = FlurryAdParser::instance();
        // Coordinates are saturated to int32, so NaN becomes 0 and huge values clamp to the int32
        // limits.
        auto banner = FlurryAdView::create(FlurryAdParser::fastAdWithHookParentName(hook, parentName), hook,
                                           flurry::saturatingInt32(x), flurry::saturatingInt32(y), parent, attachToView,
                                           orientation, canvasOrientation, autoRefresh);
        // The banner takes the parser's delegate as it stands at creation.
        banner->setAdDelegate(parser->adDelegate());
        // Registered only when an assignment exists. Without one, every call makes a new banner.
        if (assignment) assignment->assignBannerHookParentName(banner, hook, parentName);
        return banner;
    });
}

void FlurryAPI::removeHook(const std::shared_ptr<platform::View>& banner) {
    runGuarded([&] {
        // Views that are not a FlurryAdView are ignored.
        auto adView = std::dynamic_pointer_cast<FlurryAdView>(banner);
        if (!adView) return;
        // Only the registration for the banner's hook and parent name is dropped here.
        if (auto assignment = FlurryAdAssignment::instance()) assignment->unassignBannerParentName(adView->hook(), adView->parentName());
    });
}

void FlurryAPI::updateHook(const std::shared_ptr<platform::View>& banner) {
    runGuarded([&] {
        if (auto adView = std::dynamic_pointer_cast<FlurryAdView>(banner)) adView->refreshWithAd();
    });
}

void FlurryAPI::openCatalogCanvasOrientation(const std::string& hook, const std::string& canvasOrientation) {
    runGuarded([&] {
        // The ad is looked up by hook with no parent name. No ad means no impression and no
        // window.
        auto ad = FlurryAdParser::fastAdWithHookParentName(hook, std::nullopt);
        if (!ad) return;
        // The impression is recorded three times: on creation, after the ad's ids and cookie are
        // set, and after the result 2 is set.
        auto impression = FlurryAdImpression::initWithHook(hook);
        impression->updateWithAdIdCanvasIdCookie(ad->adId, ad->canvasId, ad->adCookie);
        impression->updateWithResult(platform::Value(2));
        auto page = FlurryAdCanvasViewController::create();
        // The impression is passed after its ids and result are set, so the URL built from it sees
        // them.
        page->setWebUrl(FlurryAdView::webUrlForCanvasHookAdAdImpressionCanvasOrientation(true, hook, *ad, *impression,
                                                                                        canvasOrientation));
        page->setAdImpression(impression);
        page->setAd(ad);
        page->setAdDelegate(FlurryAdParser::instance()->adDelegate());
        page->setCanvasOrientation(canvasOrientation);
        // The window is created last, after the page has its URL, impression, ad, delegate and
        // orientation.
        page->createCanvasWindow();
    });
}

void FlurryAPI::setAppCircleDelegate(const std::shared_ptr<FlurryAdDelegate>& delegate) {
    runGuarded([&] { FlurryAdParser::instance()->setAdDelegate(delegate); });
}

std::shared_ptr<platform::View> FlurryAPI::getHookXLocYLocView(const std::string& hook, double x, double y,
                                                               const std::shared_ptr<platform::View>& parent) {
    // Defaults: attached to the parent view, portrait for both orientations, and no auto-refresh.
    return getHookXLocYLocViewAttachToViewOrientationCanvasOrientationAutoRefresh(hook, x, y, parent, true, "portrait",
                                                                                   "portrait", false);
}
