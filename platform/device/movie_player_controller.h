// MoviePlayerController: the system's movie player, for one movie at a time. The
// application gives it a content URL and plays it, in its own view (placed where the
// application puts it) or full screen; the player reports the end of playback with the
// finish notification, whose user info holds the reason.
//
// Nothing is decoded or shown here, so nothing ends by itself: finishPlayback() is the
// driver (the movie reaching its end, an error, or the viewer leaving), and
// playingPlayers() lets a test or the host reach players the application made. The
// "movie_playback_seconds" setting gives every movie a length instead ("0" ends each
// movie on the next pass of the run loop: the host uses it to let the intro through).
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

#include "platform/foundation/settings.h"
#include "platform/foundation/url.h"
#include "platform/ui/color.h"
#include "platform/ui/view.h"

namespace platform {

class Timer;

inline constexpr const char* kMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
inline constexpr const char* kMoviePlayerPlaybackStateDidChangeNotification = "MPMoviePlayerPlaybackStateDidChangeNotification";
inline constexpr const char* kMoviePlayerPlaybackDidFinishReasonUserInfoKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";

// Seconds every movie plays before it ends by itself; empty: until a driver ends it.
inline constexpr Setting kMoviePlaybackSecondsSetting{"movie_playback_seconds", ""};

enum class MoviePlaybackState { Stopped = 0, Playing = 1, Paused = 2, Interrupted = 3, SeekingForward = 4, SeekingBackward = 5 };
enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
enum class MovieControlStyle { None = 0, Embedded = 1, Fullscreen = 2, Default = Fullscreen };
enum class MovieControlMode { Default = 0, VolumeOnly = 1, Hidden = 2 };
enum class MovieScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };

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

class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController> {
public:
    explicit MoviePlayerController(std::optional<URL> contentURL = std::nullopt);
    ~MoviePlayerController();
    MoviePlayerController(const MoviePlayerController&) = delete;
    MoviePlayerController& operator=(const MoviePlayerController&) = delete;

    const std::optional<URL>& contentURL() const { return contentURL_; }
    void setContentURL(std::optional<URL> url);
    std::shared_ptr<View> view() const { return view_; }

    MovieControlStyle controlStyle() const { return controlStyle_; }
    void setControlStyle(MovieControlStyle style) { controlStyle_ = style; }
    MovieControlMode movieControlMode() const { return controlMode_; }
    void setMovieControlMode(MovieControlMode mode) { controlMode_ = mode; }
    MovieScalingMode scalingMode() const { return scalingMode_; }
    void setScalingMode(MovieScalingMode mode) { scalingMode_ = mode; }
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = std::move(color); }

    // Each change of state posts the state-change notification.
    void play();
    void pause();
    // Stops without a finish notification.
    void stop();
    MoviePlaybackState playbackState() const { return state_; }

    // The driver: a playing or paused movie ends (state Stopped) and the finish notification
    // goes out with `reason`. False when nothing was playing.
    bool finishPlayback(MovieFinishReason reason = MovieFinishReason::PlaybackEnded);
    // Players now playing or paused, oldest first.
    static std::vector<std::shared_ptr<MoviePlayerController>> playingPlayers();

private:
    void setState(MoviePlaybackState state);
    void scheduleEnd();

    std::optional<URL> contentURL_;
    std::shared_ptr<MoviePlayerView> view_;
    MovieControlStyle controlStyle_ = MovieControlStyle::Default;
    MovieControlMode controlMode_ = MovieControlMode::Default;
    MovieScalingMode scalingMode_ = MovieScalingMode::AspectFit;
    std::optional<Color> backgroundColor_;
    MoviePlaybackState state_ = MoviePlaybackState::Stopped;
    std::shared_ptr<Timer> endTimer_;
    double played_ = 0;       // seconds played before the last pause
    double playingSince_ = 0; // clock time of the last play
};

}  // namespace platform
