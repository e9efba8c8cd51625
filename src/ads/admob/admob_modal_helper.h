// AdMobModalHelper: what one landing page needs of the world around it: the host's view
// controller (when there is a usable one), the key window that showed before, a window of
// its own when no view controller can present, the status bar's state before the page,
// and which interface orientations the host supports. A new one is made at every take-over
// (AdMobModalViewController::commandeerScreenFromAdViewAnimationDelegate).
//
// Two presentation roads:
//   - view-controller road: an AdMob page is on screen, or the host gave a valid view
//     controller on system 3.0 or later; the page is presented modally by it;
//   - window road: otherwise; the page lives in a window of its own over the previous key
//     window.
//
// It also keeps the process-wide "on-screen AdMob page": the top landing page shown, which
// a page opened from it stacks on.
//
// Owned by its page; main thread only.
#pragma once

#include <array>
#include <memory>

#include "platform/ui/device_orientation.h"
#include "platform/ui/geometry.h"

namespace platform {
class View;
class ViewController;
class Window;
}  // namespace platform
class AdMobModalViewController;
class AdMobView;

class AdMobModalHelper {
public:
    // initWithPreviousViewController: — `previous` is the host's current view controller.
    static std::shared_ptr<AdMobModalHelper> initWithPreviousViewController(std::shared_ptr<platform::ViewController> previous);

    // Whether `controller` can present the library's landing pages: there is one.
    static bool isValidViewController(const std::shared_ptr<platform::ViewController>& controller);

    // The view-controller road.
    bool hasValidViewController() const { return previousViewController_ != nullptr; }
    // No AdMob page underneath.
    bool isFirstAdMobModal() const { return previousAdMobModalViewController_ == nullptr; }

    // ---- The view-controller road
    void presentModalViewController(const std::shared_ptr<AdMobModalViewController>& page);
    void dismissModalViewController(const std::shared_ptr<AdMobModalViewController>& page);

    // ---- The window road
    // A window of the main screen's bounds, clear, holding the page's view (touches off).
    void createModalWindow(const std::shared_ptr<AdMobModalViewController>& page);
    bool hasModalWindow() const { return modalWindow_ != nullptr; }
    void showModal();
    void setModalAlpha(double alpha);
    void setModalFrame(const platform::Rect& frame);
    platform::Rect getModalBounds() const;
    void teardownModal();
    // The key window before the page (the banner's when there is none), or the state of
    // the AdMob page on screen.
    void grabCurrentKeyWindow(const std::shared_ptr<AdMobView>& adView);
    void showPreviousWindow();
    const std::shared_ptr<platform::Window>& modalWindow() const { return modalWindow_; }
    const std::shared_ptr<platform::Window>& previousKeyWindow() const { return previousKeyWindow_; }

    // ---- Status bar
    void hideStatusBarIfNeededBeforeShowing(const AdMobModalViewController& page);
    void showStatusBarIfNeededWhenDismissing(const AdMobModalViewController& page);
    // Re-lays the window's full-screen subviews on the application frame.
    static void juggleSubviews(platform::Window& window);

    // ---- Orientations the host supports
    void checkPublisherSupportedOrientations();
    bool isPublisherSupportedOrientation(platform::InterfaceOrientation orientation) const;

    // ---- The stack of pages
    static std::shared_ptr<AdMobModalViewController> onScreenModalViewController();
    static void setOnScreenModalViewController(const std::shared_ptr<AdMobModalViewController>& page);
    // The on-screen page goes back to the page underneath `page`.
    void popOnScreenModalViewController();
    // Told to the AdMob page underneath.
    void willTakeAwayControl();
    void willGiveBackControl();
    // The page underneath will itself be given back when this one is.
    bool parentWillPop() const;
    void dismissParentIfNeeded();
    const std::shared_ptr<AdMobModalViewController>& previousAdMobModalViewController() const {
        return previousAdMobModalViewController_;
    }
    const std::shared_ptr<platform::ViewController>& previousViewController() const { return previousViewController_; }
    // The banner picture may slide back: the view-controller road, first page.
    bool isSafeToDoSlidesToTopAnimation() const { return hasValidViewController() && isFirstAdMobModal(); }
    float version() const { return version_; }

private:
    std::shared_ptr<platform::Window> modalWindow_;
    std::shared_ptr<platform::Window> previousKeyWindow_;
    std::shared_ptr<platform::ViewController> previousViewController_;
    std::shared_ptr<AdMobModalViewController> previousAdMobModalViewController_;
    platform::InterfaceOrientation lastPublisherSupportedOrientation_ = platform::InterfaceOrientation::Portrait;
    // Portrait, upside down, orientation 4, orientation 3.
    std::array<bool, 4> publisherSupportedOrientations_{};
    bool statusBarWasHidden_ = false;
    float version_ = 0;
};
