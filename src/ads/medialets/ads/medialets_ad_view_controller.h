// MedialetsAdViewController: the base of every Medialets ad controller (image, animated,
// slideshow, movie, HTML). One controller shows one cached ad inside a MedialetsAdView or,
// without one, on the application's first window. The base owns the ad's tracking event
// ("MMAdViewed"), fires the ad's tracking pixels the first time it is on screen, watches
// whether the ad is really visible with one process-wide 1.0 s timer, handles
// click-throughs and expansion, and announces its life with notifications (object: the
// controller; user info {"MMAdEvent": the event}) that the analytics manager records.
//
//   auto controller = server->adViewControllerForAd(*ad);   // the class the ad names
//   controller->setAd(ad);
//   adView->setAdVC(controller);                             // loads it into the view
//
// Subclasses are made by name: each registers a factory with platform::ClassRegistry under
// its class name (registerAdViewControllerClass). The ad view owns its controller; the
// controller holds its ad view weakly. The set of monitored controllers holds them weakly
// too, so a controller that goes stops being monitored. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view_controller.h"

class MMCachedAd;
class MedialetsAnalyticsManager;
class MedialetsAdView;
class MedialetsEvent;
namespace platform {
class MoviePlayerController;
class Timer;
class WebView;
}  // namespace platform

inline constexpr const char* kMMADDidLoad = "MMADDidLoad";
inline constexpr const char* kMMADDidUnload = "MMADDidUnload";
inline constexpr const char* kMMADWasTouched = "MMADWasTouched";
inline constexpr const char* kMMADDidTimeout = "MMADDidTimeout";
inline constexpr const char* kMMADDidAppear = "MMADDidAppear";
inline constexpr const char* kMMADDidDisappear = "MMADDidDisappear";
inline constexpr const char* kMMADAdViewedNotification = "MMADAdViewedNotification";
inline constexpr const char* kMMADAdClickedNotification = "MMADAdClickedNotification";

// The values of "MMAdExit" on an ad's event: how the ad left the screen.
namespace MMAdExit {
inline constexpr int ClickThrough = 1;
inline constexpr int Unloaded = 2;
inline constexpr int Dismissed = 3;
inline constexpr int Terminated = 4;
inline constexpr int Loaded = 6;
}  // namespace MMAdExit

class MedialetsAdViewController : public platform::ViewController {
public:
    // initWithNibName:bundle: (and the plain init): commonInit.
    MedialetsAdViewController();
    ~MedialetsAdViewController() override;

    static std::vector<std::string> notifications();
    static std::vector<std::string> prodNotifications();

    // Makes `className` known to adViewControllerForAd: and its kin.
    template <class Controller>
    static void registerAdViewControllerClass(const std::string& className) {
        registerFactory(className, [] { return std::shared_ptr<MedialetsAdViewController>(std::make_shared<Controller>()); });
    }
    static void registerFactory(const std::string& className,
                                std::function<std::shared_ptr<MedialetsAdViewController>()> factory);

    // ---- Resources and accessors
    // A non-null dictionary becomes the controller's ad.
    virtual void loadResourcesFromDict(const platform::Value& dictionary);
    virtual void refreshWithResourceDict(const platform::Value& dictionary) { loadResourcesFromDict(dictionary); }

    std::shared_ptr<MedialetsAdView> adView() const { return adView_.lock(); }
    // No-op if unchanged; a loaded controller's view leaves its old ad view.
    void setAdView(const std::shared_ptr<MedialetsAdView>& adView);
    const std::shared_ptr<MMCachedAd>& ad() const { return ad_; }
    // Virtual: a controller that reads its resources from its ad reads them here.
    virtual void setAd(std::shared_ptr<MMCachedAd> ad) { ad_ = std::move(ad); }
    const std::optional<std::string>& clickThroughURLString() const { return clickThroughURLString_; }
    void setClickThroughURLString(std::optional<std::string> url) { clickThroughURLString_ = std::move(url); }
    bool loaded() const { return loaded_; }
    bool visible() const { return visible_; }
    bool firstView() const { return firstView_; }
    const std::shared_ptr<MedialetsEvent>& event() const { return event_; }
    void setEvent(std::shared_ptr<MedialetsEvent> event) { event_ = std::move(event); }
    const std::shared_ptr<MedialetsAdViewController>& modalAdVC() const { return modalAdVC_; }
    void setModalAdVC(std::shared_ptr<MedialetsAdViewController> modal) { modalAdVC_ = std::move(modal); }
    std::optional<std::string> getPath() const;
    unsigned adType() const;
    // The web view of an ad that has one (HTML and modal ads); null here.
    virtual std::shared_ptr<platform::WebView> getWebView() { return nullptr; }

    // ---- Installing and removing
    virtual void loadAdViewController();
    virtual void unloadAdViewController();
    // Completes the event: "MMAdExit" 2 unless the ad left another way; "MMADAdViewedNotification".
    void trackAdEvent();
    void appWillTerminate();
    // Fades the ad view out; the fade's end unloads the controller.
    void hideAd();
    // The ad asks to go: hidden unless the ad view's delegate says NO; "MMAdExit" 3.
    virtual void dismissAd();
    void adDidFinishRendering();

    // ---- Visibility
    void monitorVisibility();
    void stopMonitoringVisibility();
    static void startVisibilityTimer();
    static void stopVisibilityTimer();
    // The timer while one exists (tests look at it).
    static std::shared_ptr<platform::Timer> visibilityTimer();
    // "MMEnablePatch1" of the user defaults when set there, else of the Info.plist.
    static bool adVisibilityCheckDisabled();
    std::shared_ptr<platform::View> visibilityTestView();
    platform::Point visibilityTestPoint();
    void viewDidAppearInternal(bool animated);
    void viewDidDisappear(bool animated) override;
    // Once per controller: the impression, the start time and the tracking pixels.
    void firstTimeDisplayed();
    // Tracking-pixel requests not yet ended, in the whole process (tests wait for 0).
    static int trackingPixelsInFlight();
    // One tick of the timer over every monitored controller.
    static void testAdVisibility();

    // ---- Clicks and touches
    virtual void performTouchAction();
    void performClickThrough();
    void performClickThrough(const std::string& url);
    void showClickThroughInMiniBrowser(const std::string& url);
    void dismissEmbeddedBrowser();
    // The in-ad browser opens over this controller's page, or closes (the modal ad's pause).
    virtual void willDisplayEmbeddedBrowser() {}
    virtual void willDismissEmbeddedBrowser() {}
    bool launchAnotherApp(const std::string& url, const std::optional<std::string>& parentID);
    bool downloadNewAdIntoBrowser(const std::string& adID, const std::optional<std::string>& parentID);
    void viewGotTouchInRect(platform::View& view, const platform::Rect& rect);
    void enableTouchCapture();
    void disableTouchCapture();
    void touchCaptureTrackingRectChangedFrom(const platform::Rect& oldBounds);

    // ---- Expansion
    void expandAd();
    void expandAdExternal();
    void expandModalAd();
    void dismissModalAd();
    void expandResizingAd();
    void dismissResizingAd();
    const std::optional<platform::Rect>& originalAdFrame() const { return originalAdFrame_; }

    // The movie interstitial's playback (the movie controller's); other controllers have none.
    virtual void playMovie() {}

    // ---- Video: a page's movie, through the createAndPlayVideo door of MedialetsAdPages,
    // which playEmbeddedVideo fills. The movie plays on the old player's own window with the
    // "Advertisement" bar laid over it (on the window that becomes key, for a stream); its
    // end or Done stops and drops the player and takes the bar away. A file URL plays only
    // from inside the ad's folder (or a folder the page's controller names), a name only as
    // a file of the ad's folder; anything else plays nothing.
    void createAndPlayVideo(const std::string& url);
    void playEmbeddedVideo(const std::string& url);
    const std::shared_ptr<platform::MoviePlayerController>& embeddedMoviePlayer() const { return embeddedMoviePlayer_; }
    const std::shared_ptr<platform::View>& embeddedMovieOverlayView() const { return embeddedMovieOverlayView_; }
    void embeddedMovieDidFinish();
    void embeddedMovieDoneButtonAction();
    void embeddedMovieKeyWindowChanged();

    // ---- Platform controller
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;

protected:
    // The load's bookkeeping: the click-through, a new "MMAdViewed" event, the view installed
    // (when asked) in the ad view or the first window, loaded, "MMADDidLoad".
    void recordLoad(bool installView);
    void setLoaded(bool loaded) { loaded_ = loaded; }
    // Posts `name` from this controller with {"MMAdEvent": event} (no user info without one).
    void postNotification(const std::string& name);

private:
    std::shared_ptr<MedialetsAdViewController> selfAdViewController();
    void expandWithTimeKey(const char* key);
    void sendTrackingPixels();

    std::weak_ptr<MedialetsAdView> adView_;
    std::shared_ptr<MMCachedAd> ad_;
    std::optional<std::string> clickThroughURLString_;
    bool loaded_ = false;
    bool visible_ = false;
    bool firstView_ = false;
    std::shared_ptr<MedialetsEvent> event_;
    std::optional<platform::Rect> originalAdFrame_;
    std::shared_ptr<MedialetsAdViewController> modalAdVC_;
    std::shared_ptr<void> terminationObserver_;
    std::weak_ptr<MedialetsAnalyticsManager> trackingManager_;
    std::shared_ptr<platform::MoviePlayerController> embeddedMoviePlayer_;
    std::shared_ptr<platform::View> embeddedMovieOverlayView_;
    std::shared_ptr<int> embeddedMovieObserver_ = std::make_shared<int>(0);  // owns the video's observations
};
