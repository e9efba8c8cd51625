// AdMobMovieView: the movie element of a flex ad. It plays a video in place through the
// platform's movie player, tells its flex ad about the player's events as movie events
// ("movie.started", "movie.playing", "movie.paused", "movie.interrupted",
// "movie.seeking_forward", "movie.seeking_backward", "movie.stopped", "movie.finished"),
// reports once when its asset is loaded (the player reaching the ready load state) or
// failed (a playback error), records the touches it receives, and can play another movie,
// repeat, pause, stop and fade itself away when done.
//
//   auto movie = AdMobMovieView::create(frame, url);
//   movie->setFlexAd(flexAd);
//   movie->setReadyState(platform::kMovieLoadStatePlayable);
//   container->addSubview(movie);
//   movie->viewDidAppear();      // starts the element's animation and the movie
//
// "movie.started" goes out once per play, when the player is playing with a known load
// state. With removeOnCompletion the view fades away (0.4 s, "AdMobFadeMovieAway") at the
// end, keeping itself alive until the fade is over; played again meanwhile, it stays. A new
// movie replacing the one playing does not take the element away.
//
// Main thread only; the flex ad and the container are held weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/movie_player_controller.h"
#include "platform/foundation/url.h"
#include "src/ads/admob/flex/admob_flex_element_views.h"

class AdMobMovieView : public AdMobFlexTouchRecordingView<platform::View> {
public:
    // initWithFrame:contentURL:. Observes the player from here on.
    static std::shared_ptr<AdMobMovieView> create(platform::Rect frame, std::optional<platform::URL> contentURL);
    explicit AdMobMovieView(platform::Rect frame);
    ~AdMobMovieView() override;

    // Sets the flag, gives the player `url` and plays.
    void playNewMovieAtRemoveOnCompletion(const std::string& url, bool removeOnCompletion);
    void play();
    void pause();
    // Marks the stop, then stops the player (its end follows as for any stop).
    void stop();
    // From the beginning.
    void replay();
    // Fades away: removal on completion, then a stop.
    void remove();

    // Whether the flex ad waits for this movie (a non-zero ready state).
    bool requiresAsset() const override { return readyState_ != 0; }
    unsigned readyState() const { return readyState_; }
    // 0 settles readiness at once: nothing is ever reported.
    void setReadyState(unsigned state);
    // The asset is loaded: reported once, when an asset is awaited.
    void loaded() { loadedSuccessfully(true); }

    bool repeat() const;
    void setRepeat(bool on);
    platform::MovieScalingMode scalingMode() const;
    void setScalingMode(platform::MovieScalingMode mode);
    bool removeOnCompletion() const { return removeOnCompletion_; }
    void setRemoveOnCompletion(bool on) { removeOnCompletion_ = on; }
    bool started() const { return started_; }

    // ---- AdMobFlexAdViewProtocol
    // Stops the movie, then the recorded touches (null when none).
    platform::Value userInteractionHistory() const override;
    // Adds the animation to the layer and starts the movie.
    void viewDidAppear() override;
    void setFlexAd(std::weak_ptr<AdMobFlexAd> flexAd) override { flexAd_ = std::move(flexAd); }
    std::shared_ptr<AdMobFlexAd> flexAd() const { return flexAd_.lock(); }

    const std::shared_ptr<platform::MoviePlayerController>& moviePlayer() const { return moviePlayer_; }
    void setFrame(const platform::Rect& frame) override;
    std::string kindName() const override { return "AdMobMovieView"; }

private:
    void observePlayer();
    void loadStateDidChange();
    void playbackStateDidChange();
    void moviePlayBackDidFinishNotification(const platform::Value& userInfo);
    void moviePlayBackDidFinish(const platform::Value& userInfo);
    void checkIfMovieStarted();
    void loadedSuccessfully(bool success);
    void notifyOfMovieEvent(const std::string& event);
    void fadeAway();

    std::shared_ptr<platform::MoviePlayerController> moviePlayer_;
    std::weak_ptr<AdMobFlexAd> flexAd_;
    std::shared_ptr<int> observer_ = std::make_shared<int>(0);
    unsigned readyState_ = 0;
    bool notifiedReadyState_ = false;
    bool started_ = false;
    bool stopCalled_ = false;
    bool moviePlayBackDidFinishCalled_ = false;
    bool removeOnCompletion_ = false;
    unsigned plays_ = 0;  // plays so far: a fade's end knows whether a play came after it
};
