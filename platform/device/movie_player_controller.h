// MoviePlayerController: the system's movie player, for one movie at a time. The
// application gives it a content URL and plays it, in its own view (placed where the
// application puts it) or full screen; the player reports its load state, its playback
// state and the end of playback with notifications (the finish notification's user info
// holds the reason, and an "error" entry when the movie could not be played).
//
// Two generations of the player exist, chosen by the "movie_api" setting: "new" (the
// default) gives the player a background view and a control style; "old" gives it neither,
// and playing opens a full-screen window of the player's own (window()) that becomes key,
// holding a view of kind "MPVideoBackgroundView" with the movie; the window goes away when
// playback stops. On the old API an http(s) movie's window comes "movie_window_delay_seconds"
// after play (the time a stream takes to start; "0", the default, opens it at once).
//
// Nothing is decoded or shown here, so nothing loads or ends by itself: the drivers stand
// in for the movie (setLoadState, setPlaybackState, finishPreloading, finishPlayback with or
// without an error), and playingPlayers() lets a test or the host reach players the
// application made. The "movie_playback_seconds" setting gives every movie a length instead
// ("0" ends each movie on the next pass of the run loop: the host uses it to let the intro
// through); a movie in repeat mode One starts over at its end instead of finishing.
//
//   auto player = std::make_shared<platform::MoviePlayerController>(url);
//   center.addObserver(self, platform::kMoviePlayerPlaybackDidFinishNotification, player.get(), ...);
//   container->addSubview(player->view());
//   player->play();
//   ...
//   player->finishPlayback();   // the driver: state Stopped, then the notification
//
// Create with std::make_shared. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/url.h"
#include "platform/ui/color.h"
#include "platform/ui/view.h"

namespace platform {

class Timer;
class Window;

inline constexpr const char* kMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
inline constexpr const char* kMoviePlayerPlaybackStateDidChangeNotification = "MPMoviePlayerPlaybackStateDidChangeNotification";
inline constexpr const char* kMoviePlayerLoadStateDidChangeNotification = "MPMoviePlayerLoadStateDidChangeNotification";
inline constexpr const char* kMoviePlayerContentPreloadDidFinishNotification = "MPMoviePlayerContentPreloadDidFinishNotification";
inline constexpr const char* kMoviePlayerScalingModeDidChangeNotification = "MPMoviePlayerScalingModeDidChangeNotification";
inline constexpr const char* kMoviePlayerPlaybackDidFinishReasonUserInfoKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
// The finish notification's entry for a movie that could not be played: a dictionary with
// the error's "domain", "code" and "description".
inline constexpr const char* kMoviePlayerPlaybackDidFinishErrorUserInfoKey = "error";

// Seconds every movie plays before it ends by itself; empty: until a driver ends it.
inline constexpr Setting kMoviePlaybackSecondsSetting{"movie_playback_seconds", ""};
// "new" or "old": the generation of the movie player (see above).
inline constexpr Setting kMovieAPISetting{"movie_api", "new"};
// Seconds before an http(s) movie's own window opens on the old API.
inline constexpr Setting kMovieWindowDelaySetting{"movie_window_delay_seconds", "0"};

enum class MoviePlaybackState { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3, SeekingForward = 4, SeekingBackward = 5 };
enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
enum class MovieControlStyle { None = 0, Embedded = 1, Fullscreen = 2, Default = Fullscreen };
enum class MovieControlMode { Default = 0, VolumeOnly = 1, Hidden = 2 };
enum class MovieScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };
enum class MovieRepeatMode { None = 0, One = 1 };
// Load state bits.
inline constexpr unsigned kMovieLoadStateUnknown = 0;
inline constexpr unsigned kMovieLoadStatePlayable = 1;
inline constexpr unsigned kMovieLoadStatePlaythroughOK = 2;
inline constexpr unsigned kMovieLoadStateStalled = 4;

// The player's view: shows the movie's address and the playback state in the screen dump.
class MoviePlayerView : public View {
public:
    using View::View;
    std::string kindName() const override { return "MoviePlayerView"; }
    void describeAttributes(std::vector<std::string>& out) const override;

private:
    friend class MoviePlayerController;
    std::string url_;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
};

// What the old API's own window holds: the movie, full screen.
class MovieVideoBackgroundView : public View {
public:
    using View::View;
    std::string kindName() const override { return "MPVideoBackgroundView"; }
};

class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController> {
public:
    explicit MoviePlayerController(std::optional<URL> contentURL = std::nullopt);
    ~MoviePlayerController();
    MoviePlayerController(const MoviePlayerController&) = delete;
    MoviePlayerController& operator=(const MoviePlayerController&) = delete;

    // True when the "movie_api" setting asks for the new generation.
    static bool hasNewAPI();

    const std::optional<URL>& contentURL() const { return contentURL_; }
    void setContentURL(std::optional<URL> url);
    std::shared_ptr<View> view() const { return view_; }
    // Behind the movie inside view(); null on the old API.
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    // The old API's own window while it is open, else null.
    std::shared_ptr<Window> window() const { return window_; }

    // Ignored on the old API.
    MovieControlStyle controlStyle() const { return controlStyle_; }
    void setControlStyle(MovieControlStyle style);
    MovieControlMode movieControlMode() const { return controlMode_; }
    void setMovieControlMode(MovieControlMode mode) { controlMode_ = mode; }
    MovieScalingMode scalingMode() const { return scalingMode_; }
    // A change posts the scaling-mode notification.
    void setScalingMode(MovieScalingMode mode);
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = std::move(color); }
    bool shouldAutoplay() const { return shouldAutoplay_; }
    void setShouldAutoplay(bool on) { shouldAutoplay_ = on; }
    MovieRepeatMode repeatMode() const { return repeatMode_; }
    void setRepeatMode(MovieRepeatMode mode) { repeatMode_ = mode; }
    // Where the next play from the start begins, in seconds; negative: the beginning.
    double initialPlaybackTime() const { return initialPlaybackTime_; }
    void setInitialPlaybackTime(double seconds) { initialPlaybackTime_ = seconds; }
    bool isFullscreen() const { return fullscreen_; }
    void setFullscreen(bool on, bool animated = false) { fullscreen_ = on; }

    // Starts loading the movie; the load state follows from the drivers.
    void prepareToPlay() { preparedToPlay_ = true; }
    bool isPreparedToPlay() const { return preparedToPlay_; }
    unsigned loadState() const { return loadState_; }

    // Each change of state posts the state-change notification.
    void play();
    void pause();
    // Stops without a finish notification.
    void stop();
    MoviePlaybackState playbackState() const { return state_; }

    // Drivers. A new load state posts the load-state notification.
    void setLoadState(unsigned state);
    // The movie moves to `state` (interrupted, seeking...) and posts the state change.
    void setPlaybackState(MoviePlaybackState state);
    // Posts the preload-finished notification (the old API's "ready to play").
    void finishPreloading();
    // A playing or paused movie ends (state Stopped) and the finish notification goes out
    // with `reason`; with `error` the notification, holding the error entry, comes before
    // the state change. False when nothing was playing.
    bool finishPlayback(MovieFinishReason reason = MovieFinishReason::PlaybackEnded, const Error* error = nullptr);
    // Players now playing or paused, oldest first.
    static std::vector<std::shared_ptr<MoviePlayerController>> playingPlayers();

private:
    void setState(MoviePlaybackState state);
    void scheduleEnd();
    void reachEnd();
    void openWindowWhenDue();
    void openWindow();
    void closeWindow();

    std::optional<URL> contentURL_;
    std::shared_ptr<MoviePlayerView> view_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<Window> window_;
    std::weak_ptr<Window> previousKeyWindow_;  // given back the key when window_ closes
    MovieControlStyle controlStyle_ = MovieControlStyle::Default;
    MovieControlMode controlMode_ = MovieControlMode::Default;
    MovieScalingMode scalingMode_ = MovieScalingMode::AspectFit;
    MovieRepeatMode repeatMode_ = MovieRepeatMode::None;
    std::optional<Color> backgroundColor_;
    bool shouldAutoplay_ = true;
    bool fullscreen_ = false;
    bool preparedToPlay_ = false;
    double initialPlaybackTime_ = 0;
    unsigned loadState_ = kMovieLoadStateUnknown;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
    std::shared_ptr<Timer> endTimer_;
    std::shared_ptr<Timer> windowTimer_;
    double played_ = 0;       // seconds played before the last pause
    double playingSince_ = 0; // clock time of the last play
};

}  // namespace platform
