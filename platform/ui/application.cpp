/*
 * Implements the Application singleton. Each lifecycle step (launch, becoming active, resigning,
 * terminating, memory warning) calls the delegate first and then posts the matching notification.
 * Windows register when shown and unregister when hidden, and one of them may be key. Touches
 * reach their windows under a reader activation, which openURL requires to be live. Rotation
 * re-frames the frontmost root controller's view. Opened URLs, network-indicator changes and
 * notification registrations are recorded in members.
 */
#include "platform/ui/application.h"

#include <numbers>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/foundation/log.h"
#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/temporary_file_leftovers.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/screen.h"
#include "platform/ui/touch.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

// Posts with the application as the sender; info defaults to an empty Value.
void post(const char* name, const std::shared_ptr<Application>& app, Value info = {}) {
    NotificationCenter::defaultCenter().post(name, app, std::move(info));
}

// Turns this into an owning pointer through its weak self-reference, which works only while a
// shared_ptr owns the object, as the one sharedApplication returns does. The lifecycle methods
// hold this pointer while delegates and observers run.
std::shared_ptr<Application> self(Application* app) {
    return platform::pointerCast<Application>(app->weak_from_this().lock());
}

}  // namespace

std::shared_ptr<Application> Application::sharedApplication() {
    return Singletons::instance<Application>([] { return std::make_shared<Application>(); });
}

// Only these schemes start out openable; canOpenURL looks the lowercased scheme up here.
Application::Application() {
    for (const char* s : {"http", "https", "mailto", "tel", "sms", "itms", "itms-apps"}) schemes_[s] = true;
}

Application::~Application() {
    // A new launch starts with no animation of the old one pending.
    detail::cancelAllScheduled();
}

// Returns a copy sorted by window level, lowest first. stable_sort keeps windows of equal level in
// the order they were shown.
std::vector<std::shared_ptr<Window>> Application::windows() const {
    auto out = windows_;
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

void Application::setStatusBarHidden(bool hidden, bool) { statusBarHidden_ = hidden; }

// Posts only on a real change, so setting the same orientation again is silent. The animation flag
// is not used.
void Application::setStatusBarOrientation(InterfaceOrientation o, bool) {
    if (o == statusBarOrientation_) return;
    statusBarOrientation_ = o;
    NotificationCenter::defaultCenter().post(kApplicationDidChangeStatusBarOrientationNotification, weak_from_this().lock());
}

// The bar runs along whichever edge is the top in the current orientation. For example, on a
// 320x480 screen in LandscapeRight it is Rect(320 - kStatusBarHeight, 0, kStatusBarHeight, 480).
Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return Rect(0, 0, 0, 0);
    const Size screen = Screen::bounds().size;
    switch (statusBarOrientation_) {
        case InterfaceOrientation::PortraitUpsideDown:
            return Rect(0, screen.height - kStatusBarHeight, screen.width, kStatusBarHeight);
        case InterfaceOrientation::LandscapeLeft: return Rect(0, 0, kStatusBarHeight, screen.height);
        case InterfaceOrientation::LandscapeRight:
            return Rect(screen.width - kStatusBarHeight, 0, kStatusBarHeight, screen.height);
        default: return Rect(0, 0, screen.width, kStatusBarHeight);
    }
}

// Needs a non-empty scheme before a colon: "mailto:x" looks up "mailto", while ":x" and "x" give
// false. A scheme whose entry in schemes_ is false also gives false.
bool Application::canOpenURL(const std::string& url) const {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    auto it = schemes_.find(scheme);
    return it != schemes_.end() && it->second;
}

// Opens only while the current reader activation is live. A successful hand-off consumes the
// activation, so one tap opens at most one URL.
bool Application::openURL(const std::string& url) {
    auto activation = ReaderActivation::current();
    if (!activation || !activation->isLive()) {
        log("Not opened, it would leave the app without the reader's tap: %@", logExcerpt(url));
        return false;
    }
    // A URL the system cannot open leaves nothing: the tap stays for the next the road tries.
    if (!handToSystem(url)) return false;
    activation->consume();
    return true;
}

bool Application::openURLFromOwnControl(const std::string& url) { return handToSystem(url); }

// Every attempt is added to openedURLs_, whether or not its scheme is openable; the result is what
// canOpenURL answers.
bool Application::handToSystem(const std::string& url) {
    openedURLs_.add(url);
    return canOpenURL(url);
}

// Only changes are recorded, so turning the indicator on twice adds one entry.
void Application::setNetworkActivityIndicatorVisible(bool on) {
    if (on == networkActivity_) return;
    networkActivity_ = on;
    networkActivityChanges_.push_back(on);
}

void Application::registerForRemoteNotificationTypes(unsigned types) { registrations_.push_back(types); }

// The whole event is dropped while interaction events are being ignored.
void Application::sendEvent(const Event& event) {
    if (isIgnoringInteractionEvents()) return;
    // A finger down starts a tap; its moves and its lift are the same tap, with the same
    // activation, so a touch's two ends cannot open twice.
    bool fingerDown = std::any_of(event.allTouches().begin(), event.allTouches().end(),
                                  [](auto& t) { return t->phase() == TouchPhase::Began; });
    // Even a move or a lift gets a fresh activation when no activation exists yet.
    if (fingerDown || !touchActivation_) touchActivation_ = ReaderActivation::grant();
    ReaderActivation::Scope tap(touchActivation_);
    // Each window that any touch belongs to receives the event once, in the order its first touch
    // appears.
    std::vector<std::shared_ptr<Window>> targets;
    for (auto& t : event.allTouches())
        if (t->window() && std::find(targets.begin(), targets.end(), t->window()) == targets.end())
            targets.push_back(t->window());
    for (auto& w : targets) w->sendEvent(event);
}

// Leftover temporary files are removed before the delegate runs, so nothing written during launch
// is removed. If applicationDidFinishLaunchingWithOptions returns false,
// applicationDidFinishLaunching is called as well. Launch always ends with becomeActive.
void Application::launch(const Value& options) {
    auto keep = self(this);
    // A run killed during an atomic write left its temporary file; nothing writes yet.
    if (Sandbox::isConfigured()) removeLeftoverTemporaryFilesUnder(Sandbox::homeDirectory());
    if (delegate_) {
        auto answered = delegate_->applicationDidFinishLaunchingWithOptions(*this, options);
        if (!answered) delegate_->applicationDidFinishLaunching(*this);
    }
    post(kApplicationDidFinishLaunchingNotification, keep);
    becomeActive();
}

void Application::becomeActive() {
    auto keep = self(this);
    if (delegate_) delegate_->applicationDidBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification, keep);
}

void Application::resignActive() {
    auto keep = self(this);
    if (delegate_) delegate_->applicationWillResignActive(*this);
    post(kApplicationWillResignActiveNotification, keep);
}

void Application::terminate() {
    auto keep = self(this);
    if (delegate_) delegate_->applicationWillTerminate(*this);
    post(kApplicationWillTerminateNotification, keep);
}

// The delegate and observers hear the warning first; only then is every live view controller told.
void Application::simulateMemoryWarning() {
    auto keep = self(this);
    if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
    post(kApplicationDidReceiveMemoryWarningNotification, keep);
    // Newest first: containers (made after their screens) let go of their screens' views
    // before those screens decide whether theirs are off screen.
    auto controllers = ViewController::liveViewControllers();
    for (auto it = controllers.rbegin(); it != controllers.rend(); ++it) (*it)->didReceiveMemoryWarning();
}

// The enabled types become those of the latest registration (0 if there was none) before the
// delegate hears the token.
void Application::deliverDeviceToken(const Data& token) {
    enabledTypes_ = registrations_.empty() ? 0 : registrations_.back();
    if (delegate_) delegate_->applicationDidRegisterForRemoteNotificationsWithDeviceToken(*this, token);
}

void Application::deliverRegistrationFailure(const Error& error) {
    if (delegate_) delegate_->applicationDidFailToRegisterForRemoteNotificationsWithError(*this, error);
}

void Application::deliverRemoteNotification(const Value& userInfo) {
    if (delegate_) delegate_->applicationDidReceiveRemoteNotification(*this, userInfo);
}

// Showing a window twice keeps a single entry.
void Application::windowDidShow(const std::shared_ptr<Window>& w) {
    if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
}

// When the hidden window was key, no window is key afterwards; no other window is picked.
void Application::windowDidHide(Window* w) {
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [w](auto& x) { return x.get() == w; }), windows_.end());
    if (keyWindow_.lock().get() == w) keyWindow_.reset();
}

// The old key window resigns before the new one becomes key and the notification is posted.
// Passing null only clears the key window.
void Application::setKeyWindow(const std::shared_ptr<Window>& w) {
    auto old = keyWindow_.lock();
    if (old == w) return;
    if (old) old->resignKeyWindow();
    keyWindow_ = w;
    if (!w) return;
    w->becomeKeyWindow();
    NotificationCenter::defaultCenter().post(kWindowDidBecomeKeyNotification, w);
}

// Acts only on the key window's frontmost root controller (the last subview that is its
// controller's loaded view), and only for a new orientation that the controller accepts.
void Application::rotateInterface(InterfaceOrientation o) {
    auto window = keyWindow();
    if (!window) return;
    std::shared_ptr<ViewController> root;
    for (auto& v : window->subviews())
        if (auto c = v->viewController(); c && c->isViewLoaded() && c->view() == v) root = c;  // the frontmost
    if (!root || o == statusBarOrientation_ || !root->canAutorotateToInterfaceOrientation(o)) return;

    const double duration = 0.3;
    InterfaceOrientation old = statusBarOrientation_;
    // willRotate is sent while the old orientation is still current, and didRotate gets the old
    // one. Example: with a 320x460 application frame, LandscapeRight rotates the view by +90
    // degrees and gives it 460x320 bounds centred on the frame.
    root->sendWillRotate(o, duration);
    statusBarOrientation_ = o;
    Rect app = Screen::applicationFrame();
    auto view = root->view();
    double angle = o == InterfaceOrientation::LandscapeRight ? std::numbers::pi / 2
                 : o == InterfaceOrientation::LandscapeLeft ? -std::numbers::pi / 2
                 : o == InterfaceOrientation::PortraitUpsideDown ? std::numbers::pi : 0;
    view->setTransform(AffineTransform::makeRotation(angle));
    Size size = isLandscape(o) ? Size{app.size.height, app.size.width} : app.size;
    view->setBounds(Rect(0, 0, size.width, size.height));
    view->setCenter(Point{app.midX(), app.midY()});
    root->sendWillAnimateRotation(o, duration);
    root->sendDidRotate(old);
    NotificationCenter::defaultCenter().post(kApplicationDidChangeStatusBarOrientationNotification, weak_from_this().lock());
}

}  // namespace platform
