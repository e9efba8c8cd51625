// SnoopWindow: the application's window. Besides delivering touches as every window does,
// it watches the touches that land on the current entry page's web view and turns them
// into notifications on the default centre, which the entry page observes to hide and show
// its navigation bar (and which anyone may observe for swipes and pinches):
//
//   "SingleTap"       one quick tap (tap count 1, moved under 10 points each way)
//   "AutoHideNavBar"  0.5 s after the last other touch ended (scrolls, swipes, double taps)
//   "SwipeLeft"       a fast horizontal drag (at least 40 points across, at most 40 down,
//   "SwipeRight"      more across than down, under 0.7 s)
//   "ZoomIn"          two fingers moved more than 20 points apart / together; the object is
//   "ZoomOut"         the change of distance (a platform::Value number, signed)
//
// The other notifications carry no object. The watched web view is held weakly: an entry
// page hands its web view over when it loads (setWebView) and takes it back when it goes.
//
//   auto window = std::make_shared<SnoopWindow>();
//   window->setWebView(entryPage->webView());
//   center.addObserver(page, kSingleTapNotification, nullptr, [..](auto&) { page->tapWebView(); });
//
// Lives for the whole run (the application delegate owns it). Main thread only.
#pragma once

#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

inline constexpr const char* kSingleTapNotification = "SingleTap";
inline constexpr const char* kAutoHideNavBarNotification = "AutoHideNavBar";
inline constexpr const char* kSwipeLeftNotification = "SwipeLeft";
inline constexpr const char* kSwipeRightNotification = "SwipeRight";
inline constexpr const char* kZoomInNotification = "ZoomIn";
inline constexpr const char* kZoomOutNotification = "ZoomOut";

class SnoopWindow : public platform::Window {
public:
    SnoopWindow();
    explicit SnoopWindow(platform::Rect frame);
    ~SnoopWindow() override;

    // The web view whose touches are watched; none watches nothing.
    std::shared_ptr<platform::WebView> webView() const { return webView_.lock(); }
    void setWebView(const std::shared_ptr<platform::WebView>& webView) { webView_ = webView; }

    void sendEvent(const platform::Event& event) override;

    // Posts "AutoHideNavBar" (run 0.5 s after the last touch that was not a single tap).
    void delayedAutoHide();

    // The net count of right minus left swipes, and the direction of the last one.
    int yValue() const { return yValue_; }
    bool scrollUp() const { return scrollUp_; }
    bool scrollDown() const { return scrollDown_; }

private:
    void touchBegan(const platform::Event& event, const platform::Touch& touch);
    void touchMoved(const platform::Event& event);
    void touchEnded(const platform::Touch& touch);
    void scheduleAutoHide();

    double startTouchTime_ = 0;
    platform::Point previousTouchPosition1_, previousTouchPosition2_;
    platform::Point startTouchPosition1_{-1, -1}, startTouchPosition2_;
    std::weak_ptr<platform::WebView> webView_;
    bool scrollUp_ = false;
    bool scrollDown_ = false;
    int yValue_ = 0;
};
