// FlurryAPI: the one public face of the analytics library. The application calls
// startSession() once at launch with its key; pausing, resuming and ending sessions then
// follow from the application's resign-active, become-active and will-terminate
// notifications. Events, timed events, errors, page views, location and profile values
// are recorded into the current session (flurry_session.h), which keeps itself on the
// device.
//
//   FlurryAPI::startSession(applicationKey);
//   FlurryAPI::logEventWithParameters("Article read", platform::Value::dictionary({{"feed", "News"}}));
//
// Every operation but the switches and the address accessors runs in a catch-all: what
// its body throws goes to FlurryUtil::handleException, and the operation returns normally
// (null for an object). A forward to the current session does nothing when there is none.
//
// The four service addresses start as the settings below, and the setters replace them
// for the run.
//
// Class operations only. Main thread (the addresses and switches may be read from any).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/location.h"
#include "platform/device/location_manager.h"
#include "platform/foundation/error.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/value.h"

namespace platform {
class View;
class ViewController;
}
class FlurryAdDelegate;
class FlurryPageViewDelegate;

inline constexpr platform::Setting kFlurryServerURLSetting{"flurry_server_url", "http://data.flurry.example/aap.do"};
inline constexpr platform::Setting kFlurryCanvasURLSetting{"flurry_canvas_url", "http://ad.flurry.example/getCanvas.do"};
inline constexpr platform::Setting kFlurryLandscapeCanvasURLSetting{"flurry_landscape_canvas_url",
                                                                    "http://ad.flurry.example/getCanvasLandscape.do"};
inline constexpr platform::Setting kFlurryAppStoreURLSetting{"flurry_app_store_url",
                                                             "http://ad.flurry.example/getIPhoneApp.do"};

class FlurryAPI {
public:
    // ---- Session control

    // Keeps the key, starts the heartbeat, makes a new current session (a session left
    // behind by an earlier run is marked crashed and stored) and watches the application's
    // lifecycle. A second call repeats all but the watching.
    static void startSession(const std::string& apiKey);
    // Starts a location search first; returns the library's location manager.
    static std::shared_ptr<platform::LocationManager> startSessionWithLocationServices(const std::string& apiKey);
    static void createAndSendSession();
    static void pauseSession();
    // Within 10,000 ms of the pause the same session goes on; later it is stored and a new one starts.
    static void resumeSession();
    static void endSession();
    static void setSessionReportsOnCloseEnabled(bool enabled);

    // ---- Recording

    static void logEvent(const std::string& name);
    static void logEventWithParameters(const std::string& name, const platform::Value& parameters);
    static void logEventTimed(const std::string& name, bool timed);
    static void logEventWithParametersTimed(const std::string& name, const platform::Value& parameters, bool timed);
    static void endTimedEvent(const std::string& name);
    // The text kept is "name: reason" of the exception or "description: failure reason" of
    // the error, or "nil" without one.
    static void logErrorMessageException(const std::string& errorId, const std::string& message,
                                         const platform::Exception* exception);
    static void logErrorMessageError(const std::string& errorId, const std::string& message,
                                     const platform::Error* error);
    static void countPageView();
    // A navigation or tab bar controller whose screens count as page views; null for others.
    static std::shared_ptr<FlurryPageViewDelegate> countPageViews(const std::shared_ptr<platform::ViewController>& controller);
    static void setLocation(const platform::Location& location);
    static void setUserID(const std::optional<std::string>& userID);
    // 1 to 150 years: the start of the birth year in the device's time zone; others ignored.
    static void setAge(long age);
    // "m" or "f", exactly; anything else is unknown.
    static void setGender(const std::optional<std::string>& gender);
    static void setAppVersion(const std::optional<std::string>& version);
    static void setEventLoggingEnabled(bool enabled);

    // ---- Switches and addresses

    static void setShowErrorInLogEnabled(bool enabled);
    static void setAppCircleEnabled(bool enabled);
    static bool appCircleEnabled();
    static void setServerURL(std::string url);
    static std::string serverURL();
    static void setCanvasURL(std::string url);
    static std::string canvasURL();
    static void setLandscapeCanvasURL(std::string url);
    static std::string landscapeCanvasURL();
    static void setAppStoreURL(std::string url);
    static std::string appStoreURL();

    // ---- Ad side

    // The banner for the hook in the parent view: the one already registered for both, else
    // a new FlurryAdView registered for them. With AppCircle disabled: an alert saying so,
    // and null.
    static std::shared_ptr<platform::View> getHookXLocYLocViewAttachToViewOrientationCanvasOrientationAutoRefresh(
        const std::string& hook, double x, double y, const std::shared_ptr<platform::View>& parent, bool attachToView,
        const std::string& orientation, const std::string& canvasOrientation, bool autoRefresh);
    static std::shared_ptr<platform::View> getHookXLocYLocView(const std::string& hook, double x, double y,
                                                               const std::shared_ptr<platform::View>& parent);
    // Forgets the banner registered for its hook and parent (the next request makes a new one).
    static void removeHook(const std::shared_ptr<platform::View>& banner);
    // The banner shows its hook's next ad.
    static void updateHook(const std::shared_ptr<platform::View>& banner);
    // Opens the canvas window on a page for the hook's next ad (none: nothing happens).
    static void openCatalogCanvasOrientation(const std::string& hook, const std::string& canvasOrientation);
    // The host's ad delegate, held weakly.
    static void setAppCircleDelegate(const std::shared_ptr<FlurryAdDelegate>& delegate);
};
