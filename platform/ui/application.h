// Application: the one application object: its delegate and lifecycle, its windows, the
// status bar, the network activity indicator, ignoring touches, opening URLs and push
// notification registration.
//
// Nothing outside reaches it here, so the drivers stand in for the system: launch(),
// becomeActive(), resignActive(), terminate(), simulateMemoryWarning(), and the push
// service's answers deliverDeviceToken(), deliverRegistrationFailure(),
// deliverRemoteNotification(). Each calls the delegate and posts the platform's
// notification, as the phone does. openURL/canOpenURL answer from a table a test can set;
// the URLs opened of late are kept (a window: a long run opens without end), and
// remote-notification registration and the network activity indicator's changes are
// recorded. A touch is delivered in the reader's tap (reader_tap.h), and opening a URL, which
// leaves the application, takes that tap's activation: a road that forgot the page's gate is
// still refused here.
//
//   auto app = platform::Application::sharedApplication();
//   app->setDelegate(std::make_shared<varnexAppDelegate>());
//   app->launch();
//
// One per launch (a platform::Singletons member; testing::relaunch() makes a new one).
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/recent_strings.h"
#include "platform/foundation/value.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

namespace platform {

class Application;
class Event;
class ReaderActivation;
class Window;

inline constexpr const char* kApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
// Posted after the status bar turned to another orientation (by the code or by a rotation).
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";

// Remote notification types (bits).
inline constexpr unsigned kRemoteNotificationTypeBadge = 1;
inline constexpr unsigned kRemoteNotificationTypeSound = 2;
inline constexpr unsigned kRemoteNotificationTypeAlert = 4;

enum class StatusBarStyle { Default = 0, BlackTranslucent = 1, BlackOpaque = 2 };

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(Application& application) {}
    // When implemented (a value returned), applicationDidFinishLaunching is not sent.
    virtual std::optional<bool> applicationDidFinishLaunchingWithOptions(Application& application, const Value& options) {
        return std::nullopt;
    }
    virtual void applicationWillTerminate(Application& application) {}
    virtual void applicationDidBecomeActive(Application& application) {}
    virtual void applicationWillResignActive(Application& application) {}
    virtual void applicationDidReceiveMemoryWarning(Application& application) {}
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(Application& application, const Data& token) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(Application& application, const Error& error) {}
    virtual void applicationDidReceiveRemoteNotification(Application& application, const Value& userInfo) {}
    virtual bool applicationHandleOpenURL(Application& application, const std::string& url) { return false; }
};

class Application : public Responder {
public:
    static std::shared_ptr<Application> sharedApplication();
    Application();
    ~Application() override;

    // The application keeps its delegate for the whole run, as the launch made it.
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    // Visible windows, lowest level first.
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }

    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, bool animated = false);
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false) { statusBarStyle_ = style; }
    InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
    // Posts kApplicationDidChangeStatusBarOrientationNotification when the orientation changes.
    void setStatusBarOrientation(InterfaceOrientation o, bool animated = false);
    // How long the status bar takes to turn to a new orientation.
    double statusBarOrientationAnimationDuration() const { return 0.3; }
    // (0, 0, 320, 20) in portrait; empty when hidden.
    Rect statusBarFrame() const;

    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool on);
    // Every change of the indicator, in order (setting the value it already has is none).
    const std::vector<bool>& networkActivityIndicatorChanges() const { return networkActivityChanges_; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool on) { idleTimerDisabled_ = on; }
    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n; }

    // Touches are dropped while the count is above zero.
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    void endIgnoringInteractionEvents() { if (ignoring_ > 0) --ignoring_; }
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

    // Answers from the scheme table (by default http, https, mailto, tel, sms, itms and
    // itms-apps open).
    bool canOpenURL(const std::string& url) const;
    // Leaves the application for `url` on the reader's tap: only while the current
    // activation lives (reader_tap.h), which the opening consumes (a URL no application
    // opens leaves the tap as it was). Without one it is refused (logged, not recorded).
    // Records the URL asked for; true when it opened.
    bool openURL(const std::string& url);
    // The same, asked by a control of the application's own that the reader worked (a
    // button, an alert's button), never for a page's link: that goes through its page's gate
    // and openURL.
    bool openURLFromOwnControl(const std::string& url);
    void setCanOpenScheme(const std::string& scheme, bool canOpen) { schemes_[scheme] = canOpen; }
    static constexpr std::size_t kOpenedURLsKept = 64;
    static constexpr std::size_t kOpenedURLBytesKept = std::size_t(1) << 20;
    // The URLs asked for of late, in order: the last kOpenedURLsKept, and of them no more
    // than kOpenedURLBytesKept in all (the last one always).
    const std::vector<std::string>& openedURLs() const { return openedURLs_.items(); }
    // How many were asked for in the whole run.
    std::size_t openedURLCount() const { return openedURLs_.added(); }

    void registerForRemoteNotificationTypes(unsigned types);
    // Every registration asked for, in order.
    const std::vector<unsigned>& remoteNotificationRegistrations() const { return registrations_; }
    unsigned enabledRemoteNotificationTypes() const { return enabledTypes_; }

    // Delivers a touch event to its windows unless touches are being ignored.
    virtual void sendEvent(const Event& event);

    // Drivers of the lifecycle.
    void launch(const Value& options = {});
    void becomeActive();
    void resignActive();
    void terminate();
    void simulateMemoryWarning();
    void deliverDeviceToken(const Data& token);
    void deliverRegistrationFailure(const Error& error);
    void deliverRemoteNotification(const Value& userInfo);

    // Turns the key window's screens to `o` when they allow it (the device orientation's driver calls this).
    void rotateInterface(InterfaceOrientation o);

    // Used by windows.
    void windowDidShow(const std::shared_ptr<Window>& window);
    void windowDidHide(Window* window);
    void setKeyWindow(const std::shared_ptr<Window>& window);

private:
    // Records `url` and answers whether it opens.
    bool handToSystem(const std::string& url);

    std::shared_ptr<ApplicationDelegate> delegate_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    bool statusBarHidden_ = false;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    InterfaceOrientation statusBarOrientation_ = InterfaceOrientation::Portrait;
    bool networkActivity_ = false;
    std::vector<bool> networkActivityChanges_;
    bool idleTimerDisabled_ = false;
    long badge_ = 0;
    int ignoring_ = 0;
    std::shared_ptr<ReaderActivation> touchActivation_;  // of the finger down last
    std::map<std::string, bool> schemes_;
    RecentStrings openedURLs_{kOpenedURLsKept, kOpenedURLBytesKept};
    std::vector<unsigned> registrations_;
    unsigned enabledTypes_ = 0;
};

}  // namespace platform
