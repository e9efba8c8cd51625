// AdMobModalViewController: the base of every full-screen AdMob landing page. It takes the
// screen over from the banner, animates the page in, follows the status bar's orientation
// on the window road, and gives the screen back: status bar, key window and the banner's
// refreshes as they were. Only the first page of a stack tells the host (through the
// delegate wrapper) that a full-screen modal will and did present and dismiss, and hands
// the displayed ad its engagement interval.
//
//   auto page = std::make_shared<MyPage>();        // a subclass builds in loadViewWithBounds
//   page->commandeerScreenFromAdViewAnimationDelegate(banner, 1, wrapper);
//   ...
//   page->relinquishScreen();
//
// Animations (window road; the view-controller road presents and dismisses through the
// host's controller): 0 fades in and out ("LandingPageFadeIn"/"LandingPageFadeOut",
// 0.4 s); 1 first grows a grey backdrop from the banner ("AdMobModalBackgroundExpand",
// 0.4 s) and shrinks it back at the end ("AdMobModalBackgroundShrink"); 2 moves the
// content in from the top (0.8 s) and slides the window out toward the bottom edge. On the
// view-controller road with animation 1 a picture of the banner moves back into the
// banner's place at the end ("AdMobModalAdMoveToTop").
//
// A page keeps itself alive from take-over until it is dismissed. Giving back a page that
// another page covers gives that page back first (all its calls), then this one. The
// publisher delegate is held weakly. Main thread only (relinquishScreen moves itself there).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/geometry.h"
#include "platform/ui/layer_animation.h"
#include "platform/ui/view_controller.h"

namespace platform {
class ImageView;
class View;
class Window;
}  // namespace platform
class AdMobAnalyticsData;
class AdMobDelegateWrapper;
class AdMobInterstitialAdInternal;
class AdMobModalHelper;
class AdMobView;

class AdMobModalViewController : public platform::ViewController, public platform::AnimationDelegate {
public:
    AdMobModalViewController();
    ~AdMobModalViewController() override;

    // Presents the page, grown from `adView` (which may be none) with `animation`.
    void commandeerScreenFromAdViewAnimationDelegate(const std::shared_ptr<AdMobView>& adView, int animation,
                                                     std::weak_ptr<AdMobDelegateWrapper> delegate);
    // Gives the screen back; from another thread it is performed on the main thread.
    void relinquishScreen();

    // 0: portrait and upside down; 1: the two landscapes; 2: all (a tablet form sheet: only
    // those the host supports).
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation) override;
    // The window picture behind the page turns against the page, so it stays as the
    // screen showed it.
    void willAnimateRotationToInterfaceOrientationDuration(platform::InterfaceOrientation orientation,
                                                           double duration) override;
    // The turn of a window picture taken in `taken` while the interface is in `current`:
    // the angle from portrait of `taken`, taken back (upside down pi, orientation 3 -pi/2,
    // orientation 4 pi/2), plus a quarter turn for each step from `current` to `taken` along
    // the cycle 1, 3, 2, 4.
    static double windowScreenshotAngle(platform::InterfaceOrientation taken, platform::InterfaceOrientation current);
    // The platform's dismissal, then the tablet form sheet's resize.
    void dismissModalViewControllerAnimated(bool animated) override;

    // The application frame in the coordinates of `orientation` (a portrait-screen rectangle
    // seen from the turned interface): unchanged for portrait; upside down measures the
    // origin from the screen's far edges; the landscapes swap width and height and measure
    // x and y from the screen edges that become the interface's left and top edges
    // (orientation 3: x from the top edge, y from the right one; orientation 4: x from the
    // bottom edge, y from the left one).
    static platform::Rect convertApplicationFrameToOrientation(const platform::Rect& frame,
                                                               platform::InterfaceOrientation orientation);
    // "Portrait", "PortraitUpsideDown", "LandscapeRight", "LandscapeLeft", "FaceUp",
    // "FaceDown" for 1-6; none otherwise.
    static std::optional<std::string> stringFromUIInterfaceOrientation(int orientation);

    // ---- Hooks for the pages
    // Builds the page's own views inside the content view.
    virtual void loadViewWithBounds(const platform::Rect& bounds) {}
    virtual void orientationDidChangeTo(platform::InterfaceOrientation orientation) {}
    // A page is shown over this one / that page is going.
    virtual void willTakeAwayControl() {}
    virtual void willGiveBackControl() {}
    virtual bool shouldDismissWhenChildIsDismissed() { return false; }
    // The base versions tell the interstitial's delegate, when the page shows one (did
    // appear after the interstitial has recorded its impression).
    virtual void landingPageWillAppear();
    virtual void landingPageDidAppear();
    virtual void landingPageWillDisappear();
    virtual void landingPageDidDisappear();
    // A page shown from this one turned to `orientation` (wantsToTrackChildOrientationChange).
    virtual void trackOrientation(platform::InterfaceOrientation orientation) {}

    // ---- Accessors
    std::shared_ptr<AdMobDelegateWrapper> pubDelegate() const { return pubDelegate_.lock(); }
    virtual void setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate) { pubDelegate_ = std::move(delegate); }
    int allowedOrientations() const { return allowedOrientations_; }
    void setAllowedOrientations(int allowed) { allowedOrientations_ = allowed; }
    // The interstitial the page shows, if any (held weakly, and kept alive while the page
    // is on screen).
    std::shared_ptr<AdMobInterstitialAdInternal> interstitialAd() const { return interstitialAd_.lock(); }
    virtual void setInterstitialAd(const std::shared_ptr<AdMobInterstitialAdInternal>& interstitial) {
        interstitialAd_ = interstitial;
    }
    const std::shared_ptr<AdMobAnalyticsData>& analytics() const { return analytics_; }
    virtual void setAnalytics(std::shared_ptr<AdMobAnalyticsData> analytics) { analytics_ = std::move(analytics); }
    const std::shared_ptr<AdMobModalHelper>& modalHelper() const { return modalHelper_; }
    const std::shared_ptr<platform::View>& modalContentView() const { return modalContentView_; }
    const std::shared_ptr<platform::ImageView>& windowScreenshot() const { return windowScreenshot_; }
    platform::InterfaceOrientation windowScreenshotOrientation() const { return windowScreenshotOrientation_; }
    const std::shared_ptr<platform::ImageView>& screenshotOfAd() const { return screenshotOfAd_; }
    // The banner the page grew from and gives the screen back to, until it is given back.
    const std::shared_ptr<AdMobView>& adView() const { return adView_; }
    const std::shared_ptr<platform::View>& background() const { return background_; }
    double commandeerTime() const { return commandeerTime_; }
    int transitionAnimation() const { return transitionAnimation_; }
    void setAnimationType(int animation) { transitionAnimation_ = animation; }
    bool transitioningOnScreen() const { return transitioningOnScreen_; }
    platform::Size contentSize() const { return contentSize_; }
    void setContentSize(platform::Size size) { contentSize_ = size; }
    platform::Size resizeFormSheetSize() const { return resizeFormSheetSize_; }
    void setResizeFormSheetSize(platform::Size size) { resizeFormSheetSize_ = size; }
    bool showCloseButton() const { return showCloseButton_; }
    void setShowCloseButton(bool show) { showCloseButton_ = show; }
    platform::Point closeButtonOrigin() const { return closeButtonOrigin_; }
    void setCloseButtonOrigin(platform::Point origin) { closeButtonOrigin_ = origin; }
    bool wantsToTrackChildOrientationChange() const { return wantsToTrackChildOrientationChange_; }
    void setWantsToTrackChildOrientationChange(bool on) { wantsToTrackChildOrientationChange_ = on; }
    bool useWindowScreenshot() const { return useWindowScreenshot_; }
    void setUseWindowScreenshot(bool on) { useWindowScreenshot_ = on; }
    bool getOrientationNotifications() const { return getOrientationNotifications_; }
    void setGetOrientationNotifications(bool on) { getOrientationNotifications_ = on; }
    bool shouldChangeOrientation() const { return shouldChangeOrientation_; }
    void setShouldChangeOrientation(bool on) { shouldChangeOrientation_ = on; }
    bool shouldTrackOrientation() const { return shouldTrackOrientation_; }
    void setShouldTrackOrientation(bool on) { shouldTrackOrientation_ = on; }
    bool alwaysGoBackToLastPublisherSupportedOrientation() const { return alwaysGoBack_; }
    void setAlwaysGoBackToLastPublisherSupportedOrientation(bool on) { alwaysGoBack_ = on; }
    platform::InterfaceOrientation lastPublisherSupportedOrientation() const { return lastPublisherSupportedOrientation_; }
    // Whether the page has finished appearing (and is not being given back).
    bool hasAppeared() const { return appeared_; }

    // A grey-masked, opaque picture of `window` (white 0.2 at alpha 0.9 over it when asked).
    static std::shared_ptr<platform::ImageView> newScreenshotOfWindowAddGrayMask(platform::Window& window, bool addGrayMask);

    // ---- platform::AnimationDelegate (the move-in transition)
    void animationDidStopFinished(platform::Animation& animation, bool finished) override;

protected:
    // Pages that wait for their content start the in-animation themselves.
    void setDelayAdStartAnimation(bool on) { delayAdStartAnimation_ = on; }
    bool delayAdStartAnimation() const { return delayAdStartAnimation_; }
    void startInAnimation();
    // The orientation the device last turned the status bar to.
    platform::InterfaceOrientation lastAccelerometerBasedOrientation() const { return lastAccelerometerBasedOrientation_; }
    // Status-bar orientation changes on the window road.
    void orientationChanged();
    // The angle that turns a portrait view to `orientation`.
    static double angleFromPortrait(platform::InterfaceOrientation orientation);
    // Turns a full-screen view to `orientation` around the application frame (phones).
    static void rotateFullScreenView(platform::View& view, platform::InterfaceOrientation orientation);

private:
    std::shared_ptr<AdMobModalViewController> selfPage();
    void relinquishScreenInner();
    void fadeInDidStop();
    void fadeOutDidStop();
    void landingPageDismissed();
    void putStatusBarOrientationBack();
    void resizeFormSheetIfNeeded();
    void animateWithID(const std::string& animationID, double duration, void (AdMobModalViewController::*didStop)(),
                       const std::function<void()>& changes, bool easeOut = false);

    std::weak_ptr<AdMobDelegateWrapper> pubDelegate_;
    std::shared_ptr<AdMobView> adView_;
    std::shared_ptr<AdMobModalHelper> modalHelper_;
    int transitionAnimation_ = 0;
    bool transitioningOnScreen_ = false;
    platform::Rect originalAdViewFrame_;
    std::shared_ptr<platform::View> background_;
    std::shared_ptr<platform::ImageView> screenshotOfAd_;
    std::shared_ptr<platform::ImageView> windowScreenshot_;
    platform::InterfaceOrientation windowScreenshotOrientation_ = platform::InterfaceOrientation::Portrait;
    bool useWindowScreenshot_ = false;
    std::shared_ptr<platform::View> modalContentView_;
    platform::Size resizeFormSheetSize_;
    platform::Size contentSize_;
    bool getOrientationNotifications_ = true;
    bool shouldChangeOrientation_ = true;
    bool shouldTrackOrientation_ = true;
    bool alwaysGoBack_ = false;
    bool wantsToTrackChildOrientationChange_ = false;
    platform::InterfaceOrientation lastPublisherSupportedOrientation_ = platform::InterfaceOrientation::Portrait;
    platform::InterfaceOrientation lastAccelerometerBasedOrientation_ = platform::InterfaceOrientation::Portrait;
    int allowedOrientations_ = 2;
    std::shared_ptr<AdMobAnalyticsData> analytics_;
    std::weak_ptr<AdMobInterstitialAdInternal> interstitialAd_;
    std::shared_ptr<AdMobInterstitialAdInternal> interstitialOnScreen_;
    double commandeerTime_ = 0;
    bool delayAdStartAnimation_ = false;
    bool showCloseButton_ = false;
    platform::Point closeButtonOrigin_;
    bool appeared_ = false;
    bool observingOrientation_ = false;
    bool firstAppearance_ = true;
    // The page shown over this one, and whether this one is to go once that page is gone.
    std::weak_ptr<AdMobModalViewController> child_;
    bool giveBackAfterChild_ = false;
    // The page's hold on itself from take-over until it is dismissed.
    std::shared_ptr<AdMobModalViewController> self_;
};
