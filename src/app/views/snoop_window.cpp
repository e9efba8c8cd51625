/*
 * Sees every event before normal delivery. When a web view is set and the event's first touch lies
 * inside that web view's subtree, the touch's phase goes to touchBegan, touchMoved or touchEnded.
 * These keep the start position and time and derive the tap, swipe, pinch and auto-hide
 * notifications from them. The event is always passed on to Window::sendEvent afterwards, so
 * watching never swallows a touch. Auto-hide is a delayed perform on the main run loop that each
 * qualifying touch end cancels and schedules again.
 */
#include "src/app/views/snoop_window.h"

#include <cmath>

#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/touch.h"
#include "src/app/views/point_helpers.h"

namespace {

constexpr const char* kDelayedAutoHideSelector = "delayedAutoHide";
constexpr double kZoomThreshold = 20;
constexpr double kSwipeMinimumAcross = 40;
constexpr double kSwipeMaximumDown = 40;
constexpr double kSwipeMaximumSeconds = 0.7;
constexpr double kTapSlop = 10;
constexpr double kAutoHideDelay = 0.5;

void postNotification(const char* name, std::shared_ptr<void> object = nullptr) {
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

}  // namespace

SnoopWindow::SnoopWindow() = default;

SnoopWindow::SnoopWindow(platform::Rect frame) : platform::Window(frame) {}

// Cancels any queued auto-hide perform aimed at this window.
SnoopWindow::~SnoopWindow() { platform::RunLoop::main().cancelPerforms(this); }

void SnoopWindow::sendEvent(const platform::Event& event) {
    const auto& touches = event.allTouches();
    auto watched = webView_.lock();
    if (watched && !touches.empty()) {
        // The base finds a new touch's view by hit testing; the watch needs it first.
        for (const auto& t : touches)
            if (t->phase() == platform::TouchPhase::Began && !t->view() && t->window().get() == this)
                t->setView(hitTest(t->locationInView(this), &event));
        // Only the first touch of the event, and its phase, decides whether the watch runs and
        // which step it takes.
        const auto& touch = touches.front();
        auto view = touch->view();
        if (view && view->isDescendantOfView(watched.get())) {
            switch (touch->phase()) {
                case platform::TouchPhase::Began: touchBegan(event, *touch); break;
                case platform::TouchPhase::Moved: touchMoved(event); break;
                case platform::TouchPhase::Ended: touchEnded(*touch); break;
                default: break;
            }
        }
    }
    platform::Window::sendEvent(event);
}

void SnoopWindow::touchBegan(const platform::Event& event, const platform::Touch& touch) {
    const auto& touches = event.allTouches();
    startTouchPosition1_ = touch.locationInView(this);
    startTouchTime_ = touch.timestamp();
    if (touches.size() > 1) {
        // The second finger's start becomes the pinch baseline. With one finger, the previous
        // positions keep their older values.
        startTouchPosition2_ = touches[1]->locationInView(this);
        previousTouchPosition1_ = startTouchPosition1_;
        previousTouchPosition2_ = startTouchPosition2_;
    }
}

void SnoopWindow::touchMoved(const platform::Event& event) {
    const auto& touches = event.allTouches();
    if (touches.size() < 2) return;
    double now = CGPointDist(touches[0]->locationInView(this), touches[1]->locationInView(this));
    // The previous positions are not updated here, so distance is compared with the gesture's
    // start. For example, fingers 100 apart now 125 apart give a difference of 25, which exceeds
    // 20 and posts ZoomIn with 25; this repeats on every later move past that.
    double before = CGPointDist(previousTouchPosition1_, previousTouchPosition2_);
    double difference = now - before;
    if (std::fabs(difference) <= kZoomThreshold) return;
    auto amount = std::make_shared<platform::Value>(difference);
    if (difference > 0) {
        VNX_LOG("zoom in");
        postNotification(kZoomInNotification, amount);
    } else {
        VNX_LOG("zoom out");
        postNotification(kZoomOutNotification, amount);
    }
}

void SnoopWindow::touchEnded(const platform::Touch& touch) {
    platform::Point end = touch.locationInView(this);
    double dx = std::fabs(startTouchPosition1_.x - end.x);
    double dy = std::fabs(startTouchPosition1_.y - end.y);
    // For example, dx 60 and dy 15 within 0.3 s is a swipe. dx 60 and dy 50 fails the 40-point
    // down limit.
    if (dx >= kSwipeMinimumAcross && dy <= kSwipeMaximumDown && dx > dy &&
        touch.timestamp() - startTouchTime_ < kSwipeMaximumSeconds) {
        if (end.x > startTouchPosition1_.x) {
            VNX_LOG("swipe right");
            ++yValue_;
            scrollUp_ = true;
            scrollDown_ = false;
            postNotification(kSwipeRightNotification);
        } else {
            VNX_LOG("swipe left");
            --yValue_;
            scrollUp_ = false;
            scrollDown_ = true;
            postNotification(kSwipeLeftNotification);
        }
    }
    // This runs whether or not a swipe was found. A swipe has dx of at least 40, so it is never a
    // tap and always schedules auto-hide.
    if (touch.tapCount() == 1 && dx < kTapSlop && dy < kTapSlop) {
        VNX_LOG("single tap");
        postNotification(kSingleTapNotification);
    } else {
        scheduleAutoHide();
    }
    // Resets the start position to its -1,-1 marker.
    startTouchPosition1_ = {-1, -1};
}

void SnoopWindow::scheduleAutoHide() {
    auto& loop = platform::RunLoop::main();
    // Cancelling before scheduling moves the hide to 0.5 s after the latest qualifying touch end.
    loop.cancelPerforms(this, kDelayedAutoHideSelector);
    std::weak_ptr<platform::Responder> weak = weak_from_this();
    loop.performAfterDelay(this, kDelayedAutoHideSelector, kAutoHideDelay, [weak] {
        // The callback holds the window only weakly and does nothing if it is gone.
        if (auto self = weak.lock()) platform::pointerCast<SnoopWindow>(self)->delayedAutoHide();
    });
}

void SnoopWindow::delayedAutoHide() { postNotification(kAutoHideNavBarNotification); }
