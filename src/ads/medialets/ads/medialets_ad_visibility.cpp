// The ad controllers' visibility watch: one repeating 1.0 s timer for every monitored
// controller, a hit test of the application's window at the ad's centre on each tick, and
// the first display (impression, start time, tracking pixels).
#include <algorithm>
#include <atomic>

#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/timer.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/url_connection.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/medialets_event.h"

namespace {

constexpr double kVisibilityTestInterval = 1.0;
constexpr const char* kVisibilityCheckDisabledKey = "MMEnablePatch1";
constexpr const char* kMovieAdViewControllerClassName = "MMMovieAdViewController";

// The process-wide watch. Controllers are held weakly: one that goes is no longer tested.
struct MonitoredAds {
    // Weak, so monitoring never keeps a controller alive; expired entries are pruned at each add
    // and each tick.
    std::vector<std::weak_ptr<MedialetsAdViewController>> controllers;
    // Shared by every monitored controller; null while none is monitored.
    std::shared_ptr<platform::Timer> timer;

    // Stops the repeating timer if the watch itself is destroyed.
    ~MonitoredAds() {
        if (timer) timer->invalidate();
    }

    void removeGone() {
        std::erase_if(controllers, [](const auto& weak) { return weak.expired(); });
    }
};

MonitoredAds& monitoredAds() {
    return *platform::Singletons::instance<MonitoredAds>([] { return std::make_shared<MonitoredAds>(); });
}

// Number of PixelReply objects alive, read by trackingPixelsInFlight.
std::atomic<int> pixelsInFlight{0};

// The reply to a tracking pixel is of no interest; only its end is counted.
class PixelReply : public platform::URLConnectionDelegate {
public:
    // Counted from the reply's creation to its destruction, whatever the outcome of the request.
    PixelReply() { ++pixelsInFlight; }
    ~PixelReply() override { --pixelsInFlight; }
};

}  // namespace

// Adding the same controller twice keeps a single entry; the timer starts only if none is running.
void MedialetsAdViewController::monitorVisibility() {
    view()->setUserInteractionEnabled(true);
    auto& monitored = monitoredAds();
    monitored.removeGone();
    bool known = std::any_of(monitored.controllers.begin(), monitored.controllers.end(),
                             [this](const auto& weak) { return weak.lock().get() == this; });
    if (!known) monitored.controllers.push_back(platform::pointerCast<MedialetsAdViewController>(selfController()));
    startVisibilityTimer();
}

// Also drops any expired entries; the shared timer stops only when no controller is left.
void MedialetsAdViewController::stopMonitoringVisibility() {
    auto& monitored = monitoredAds();
    std::erase_if(monitored.controllers, [this](const auto& weak) {
        auto controller = weak.lock();
        return !controller || controller.get() == this;
    });
    if (monitored.controllers.empty()) stopVisibilityTimer();
}

std::shared_ptr<platform::Timer> MedialetsAdViewController::visibilityTimer() { return monitoredAds().timer; }

void MedialetsAdViewController::startVisibilityTimer() {
    auto& monitored = monitoredAds();
    if (monitored.timer) return;
    // Repeats every 1.0 s on the run loop current for the calling thread and tests every monitored
    // controller on each tick.
    monitored.timer = platform::Timer::create(kVisibilityTestInterval, true, [](platform::Timer&) { testAdVisibility(); });
    platform::RunLoop::current().addTimer(monitored.timer);
}

void MedialetsAdViewController::stopVisibilityTimer() {
    auto& monitored = monitoredAds();
    if (!monitored.timer) return;
    monitored.timer->invalidate();
    monitored.timer.reset();
}

int MedialetsAdViewController::trackingPixelsInFlight() { return pixelsInFlight; }

// A value in user defaults wins, even when false; only when none is set does the bundle's Info
// dictionary decide.
bool MedialetsAdViewController::adVisibilityCheckDisabled() {
    platform::Value set = platform::UserDefaults::standardUserDefaults()->objectForKey(kVisibilityCheckDisabledKey);
    if (!set.isNull()) return set.boolValue();
    return platform::Bundle::mainBundle()->objectForInfoDictionaryKey(kVisibilityCheckDisabledKey).boolValue();
}

// Once loaded, the controller's own view; before that the weakly held ad view, which may be null.
std::shared_ptr<platform::View> MedialetsAdViewController::visibilityTestView() {
    if (loaded_) return view();
    return adView_.lock();
}

// The centre of the test view in the coordinates of the last window. Example: loaded bounds of 300
// x 250 give (150, 125), moved up to (150, 75); a 300 x 50 ad keeps its centre. No test view gives
// the default point.
platform::Point MedialetsAdViewController::visibilityTestPoint() {
    std::shared_ptr<platform::View> testView = visibilityTestView();
    if (!testView) return {};
    platform::Rect bounds = testView->bounds();
    platform::Point centre{bounds.midX(), bounds.midY()};
    // A tall ad counts as shown when its upper part is.
    if (loaded_ && bounds.size.height > 100) centre.y -= 50;
    auto windows = platform::Application::sharedApplication()->windows();
    return testView->convertPointToView(centre, windows.empty() ? nullptr : windows.back().get());
}

void MedialetsAdViewController::viewDidAppearInternal(bool) {
    if (event_) event_->startRecordingViewDuration();
    firstTimeDisplayed();
}

void MedialetsAdViewController::viewDidDisappear(bool) {
    if (event_) event_->stopRecordingViewDuration();
    visible_ = false;
}

// Runs at most once per controller: firstView_ is set even without an ad, so an ad attached later
// records no impression here.
void MedialetsAdViewController::firstTimeDisplayed() {
    if (firstView_) return;
    if (ad_) {
        ad_->recordImpression();
        if (event_)
            event_->setNumberForKey(platform::Date::now().timeIntervalSinceReferenceDate(), MMAdStartTimeKey);
        sendTrackingPixels();
    }
    firstView_ = true;
}

// Requires ad_ to be non-null, as its only caller checks. Non-string entries are skipped, and a
// failed connection is logged without stopping the rest.
void MedialetsAdViewController::sendTrackingPixels() {
    const platform::Array* pixels = ad_->trackingPixels.arrayIf();
    if (!pixels) return;
    for (const platform::Value& pixel : *pixels) {
        const platform::ValueString* text = pixel.stringIf();
        if (!text) continue;
        std::string address = platform::replaceOccurrences(*text, "[MM_DEVICEID]", MedialetsAnalyticsManager::deviceID());
        address = platform::replaceOccurrences(address, "[MM_RANDOM]", platform::format("%u", ad_->randomValue));
        MedialetsAnalyticsManager::logInternal("Tracking Pixel request being sent: %@", address);
        auto url = platform::URL::URLWithString(address);
        std::optional<platform::URLRequest> request;
        if (url) request.emplace(*url);
        if (!request || !platform::URLConnection::canHandleRequest(*request) ||
            !platform::URLConnection::connectionWithRequest(*request, std::make_shared<PixelReply>())) {
            MedialetsAnalyticsManager::logInternal("can't create a connection for %@", address);
            MedialetsAnalyticsManager::logDebug("Tracking Pixel connection could not be established");
        }
    }
}

// The controllers are first copied into strong pointers, so callbacks that start or stop
// monitoring during the tick do not change the vector being walked.
void MedialetsAdViewController::testAdVisibility() {
    auto& monitored = monitoredAds();
    monitored.removeGone();
    std::vector<std::shared_ptr<MedialetsAdViewController>> snapshot;
    for (const auto& weak : monitored.controllers)
        if (auto controller = weak.lock()) snapshot.push_back(std::move(controller));

    auto application = platform::Application::sharedApplication();
    bool checkDisabled = adVisibilityCheckDisabled();
    for (const auto& controller : snapshot) {
        // With the check disabled every controller counts as displayed on the first tick, and no
        // appear or disappear notifications are posted.
        if (checkDisabled) {
            controller->firstTimeDisplayed();
            continue;
        }
        auto adView = controller->adView();
        // A hidden ad view is skipped and keeps its last visible state.
        if (adView && adView->isHidden()) continue;

        const auto& ad = controller->ad();
        bool movie = ad && ad->avcClassName == kMovieAdViewControllerClassName;
        std::shared_ptr<platform::Window> window;
        // Movie ads are tested in the key window, all others in the first window.
        if (movie) {
            window = application->keyWindow();
        } else if (auto windows = application->windows(); !windows.empty()) {
            window = windows.front();
        }

        std::shared_ptr<platform::View> testView = controller->visibilityTestView();
        std::shared_ptr<platform::View> hit = window ? window->hitTest(controller->visibilityTestPoint(), nullptr) : nullptr;
        // Shown only when the view found at the test point lies within the test view.
        bool onScreen = hit && testView && hit->isDescendantOfView(testView.get());

        // Notifications fire only on a change, so a steadily visible ad posts one appear, not one
        // per tick.
        if (onScreen && !controller->visible_) {
            controller->visible_ = true;
            controller->viewDidAppearInternal(false);
            controller->postNotification(kMMADDidAppear);
        } else if (!onScreen && controller->visible_) {
            controller->visible_ = false;
            controller->viewDidDisappear(false);
            controller->postNotification(kMMADDidDisappear);
        }
    }
}
