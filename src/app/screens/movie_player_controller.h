// MoviePlayerController: the application's one player for the audio and video links of
// entries (reached with getMoviePlayer). It plays a link inside a view the caller gives
// (a list's player strip, an entry page, the whole screen); a link that is not a live
// stream needs Wi-Fi, and without it the reader is offered the system browser instead.
// A movie played over the whole screen leaves it when playback finishes (its end, Done, an
// error); one played in a strip stays there, stopped.
//
//   MoviePlayerController::getMoviePlayer()->playVideoWithLinkVideoView(entry->getMediaLink(), container);
//   if (MoviePlayerController::getMoviePlayer()->isPlayingOrPaused()) ...   // screens make room
//
// Wraps the platform's player (platform::MoviePlayerController). Lives for the whole run
// (a platform::Singletons member, created on first use). Main thread only.
#pragma once

#include <memory>

#include "platform/device/movie_player_controller.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/view.h"
#include "src/app/model/link.h"

class MoviePlayerController : public platform::AlertViewDelegate,
                              public std::enable_shared_from_this<MoviePlayerController> {
public:
    static std::shared_ptr<MoviePlayerController> getMoviePlayer();

    // init: a player with full-screen controls that fits the movie in its view, which
    // follows its container's size.
    MoviePlayerController();
    ~MoviePlayerController() override;

    // Keeps the link; without Wi-Fi a link that is not a live stream only shows the alert.
    // Otherwise the player's view fills `videoView` and the link plays.
    void playVideoWithLinkVideoView(const std::shared_ptr<Link>& link, const std::shared_ptr<platform::View>& videoView);

    const std::shared_ptr<platform::MoviePlayerController>& moviePlayer() const { return moviePlayer_; }
    void setMoviePlayer(std::shared_ptr<platform::MoviePlayerController> player) { moviePlayer_ = std::move(player); }
    const std::shared_ptr<Link>& link() const { return link_; }
    void setLink(std::shared_ptr<Link> link) { link_ = std::move(link); }

    // Playback state 1 (playing) or 2 (paused).
    bool isPlayingOrPaused() const;

    // "OK" (0) of the Wi-Fi alert opens the link in the system browser.
    void alertViewClickedButtonAtIndex(platform::AlertView& alertView, long buttonIndex) override;

private:
    void myMovieFinishedCallback(const platform::Notification& notification);

    std::shared_ptr<platform::MoviePlayerController> moviePlayer_;
    std::shared_ptr<Link> link_;
    bool fullScreen_ = false;  // the view now playing covers the screen
};
