// AdMobVideoViewController: the video landing page. It plays an ad's video full screen
// through the platform's movie player: an optional splash image first (with a done button
// on it when asked), then the video under the page's own overlay (control mode 2: title
// bar, interaction buttons, done or skip button), then, when the video has replay or
// interaction buttons, an end state with the overlay and a replay button that stays until
// the user leaves (an interstitial closes 7.5 s after the end unless a button was pressed
// or a replay started). Page events go to the ad's analytics: "video" at the start, "done"
// or "skip" when the page goes, and each interaction button's page once.
//
//   auto page = AdMobVideoViewController::initWithInfo(info);
//   page->setAnalytics(analytics);
//   page->commandeerScreenFromAdViewAnimationDelegate(banner, 2, wrapper);
//
// Two player generations: on the new one the player's view is placed in the page; on the
// old one the player opens a window of its own, which the page looks for on the main run
// loop (100 looks, 0.1 s apart) and decorates with the overlay, turned with the status bar.
//
// A new video page stops the one playing before it. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/foundation/value.h"
#include "platform/ui/geometry.h"
#include "src/ads/admob/admob_modal_view_controller.h"

namespace platform {
class ActivityIndicatorView;
class Button;
class ImageView;
class MoviePlayerController;
class Timer;
class View;
class Window;
}  // namespace platform
class AdMobVideoInfo;
class AdMobVideoPlayerOverlayView;

class AdMobVideoViewController : public AdMobModalViewController {
public:
    static std::shared_ptr<AdMobVideoViewController> initWithInfo(std::shared_ptr<AdMobVideoInfo> info);
    AdMobVideoViewController();
    ~AdMobVideoViewController() override;

    // The page that started playing last, while it lives.
    static std::shared_ptr<AdMobVideoViewController> lastPlayerOrNil();
    // Whether the player is of the new generation (asked once per launch): it must offer a
    // background view and a control style, and the application must not be built for a
    // system before 3.2 (Info.plist "DTSDKName").
    static bool hasNewMovieAPI();
    // The current audio route as the ad request reports it: 1 headphones or headset, 0 the
    // speaker, no route or a failure, 2 an unnamed route, 4 any other.
    static int audioRoute();

    // An interstitial's page closes after its end and says "Skip".
    void setInterstitialAd(const std::shared_ptr<AdMobInterstitialAdInternal>& interstitial) override;
    void setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate) override;

    // Leave / stop without leaving (a new video page starts).
    void stop() { stop(true); }
    void stopForAnotherMovie() { stop(false); }
    // Stops and gives the screen back.
    void skip();
    // Plays the video again from the end state.
    void restart();
    void play();
    // The splash is over.
    void startVideo();

    void recordStart();
    void recordStop(bool ranUntilEnd);
    void recordButtonPress(const std::optional<std::string>& pageName);

    // ---- Landing-page hooks
    void loadViewWithBounds(const platform::Rect& bounds) override;
    void landingPageDidAppear() override;
    void landingPageWillDisappear() override;
    // A page given back during its splash lets go of itself.
    void landingPageDidDisappear() override;
    void willTakeAwayControl() override;
    void willGiveBackControl() override;

    // ---- Accessors
    const std::shared_ptr<AdMobVideoInfo>& info() const { return info_; }
    const std::shared_ptr<platform::MoviePlayerController>& moviePlayer() const { return moviePlayer_; }
    std::shared_ptr<platform::Window> mpWindow() const { return mpWindow_.lock(); }
    const std::shared_ptr<AdMobVideoPlayerOverlayView>& overlay() const { return overlay_; }
    const std::shared_ptr<platform::Button>& skipButton() const { return skipButton_; }
    const std::shared_ptr<platform::Button>& replayButton() const { return replayButton_; }
    const std::shared_ptr<platform::ImageView>& logoView() const { return logoView_; }
    bool shouldKeepOverlayShowingAtEnd() const { return shouldKeepOverlayShowingAtEnd_; }
    bool movieRanUntilEnd() const { return movieRanUntilEnd_; }
    // Tries of the old player's window search so far.
    int windowSearchTries() const { return windowSearchTries_; }

private:
    void stop(bool leave);
    void buildPlayerAndBranding(const platform::Rect& bounds);
    void moviePlayBackDidFinish(const platform::Value& userInfo);
    void endOfPlayback();
    void cleanUpPlayer();
    void moviePlayerStarted();
    void customizeMoviePlayer();
    void showOverlay();
    void moveOverlayToLandingPage();
    void searchForMovieWindow();
    void orientMovieWindow();
    void giveScreenBack();
    void giveScreenBackLater();
    void cancelDelayedGiveBack();
    void fadePageView(const std::shared_ptr<platform::View>& view, const char* animationID, double duration, double alpha);
    void recordVisit(const std::string& page, const platform::Value& extra);
    std::shared_ptr<AdMobVideoViewController> selfVideoPage();

    std::shared_ptr<AdMobVideoInfo> info_;
    std::shared_ptr<platform::MoviePlayerController> moviePlayer_;
    std::weak_ptr<platform::Window> mpWindow_;
    std::shared_ptr<platform::View> mpContent_;  // what is turned inside the player's window
    platform::AffineTransform originalTransform_;
    platform::Rect originalFrame_;
    std::shared_ptr<AdMobVideoPlayerOverlayView> overlay_;
    std::set<std::string> analyticsEventsPosted_;
    bool buttonsPressed_ = false;
    bool stopCalled_ = false;
    bool moviePlayerHadStopCalledOnIt_ = false;
    bool movieRanUntilEnd_ = false;
    std::shared_ptr<platform::ImageView> logoView_;
    std::shared_ptr<platform::ActivityIndicatorView> spinner_;
    std::shared_ptr<platform::Button> skipButton_;
    std::shared_ptr<platform::Button> replayButton_;
    bool originalDeviceOrientationNotifications_ = false;
    int originalOrientation_ = 1;
    bool shouldKeepOverlayShowingAtEnd_ = true;
    bool transitioningToNewVideo_ = false;
    bool alreadyRelinquished_ = false;
    bool moviePlayBackDidFinishCalled_ = false;
    std::shared_ptr<platform::Timer> giveBackTimer_;
    std::shared_ptr<platform::Timer> windowSearchTimer_;
    int windowSearchTries_ = 0;
    std::shared_ptr<platform::Timer> splashTimer_;
    std::shared_ptr<AdMobVideoViewController> splashHold_;  // the page's hold on itself during the splash
    std::shared_ptr<int> playerObserver_ = std::make_shared<int>(0);
};
