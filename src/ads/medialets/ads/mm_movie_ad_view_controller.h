// MMMovieAdViewController: the movie ad. At load it makes the platform movie player for the
// ad's movie (announcing the interstitial); the movie interstitial's display plays it full
// screen with an "Advertisement" bar whose Done button ends it. The bar goes on the movie's
// own key window: at once for a movie of the ad's folder, and for a streamed (http) movie
// when its window becomes key (or 3 seconds after play, whichever is first). The movie's end
// or Done completes the ad's event ("MMAdExit" 3) and unloads the controller.
//
// The movie needs the old player's own window (the "movie_api" setting "old"): the new
// player opens none, so the bar has nowhere to go. A movie named by the ad, and a file URL,
// resolve only inside the ad's folder (anything else leaves the player without a movie).
// The application's own window never slides away at unload, only the movie's. Made by name
// ("MMMovieAdViewController") by the ad server; owned by its ad view. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/url.h"
#include "src/ads/medialets/ads/mm_animated_ad_view_controller.h"

namespace platform {
class MoviePlayerController;
class Window;
}  // namespace platform

class MMMovieAdViewController : public MMAnimatedAdViewController {
public:
    static constexpr const char* kClassName = "MMMovieAdViewController";

    MMMovieAdViewController() = default;
    // initWithResourceDict: the dictionary is not read.
    explicit MMMovieAdViewController(const platform::Value&) {}
    ~MMMovieAdViewController() override;

    // Process-wide: a movie has been started and not shut down; no streamed movie seen yet.
    static bool movieNotShutDown();
    static bool isMovielocal();

    const std::optional<std::string>& movieURLString() const { return movieURLString_; }
    // A new address replaces the player.
    void setMovieURLString(const std::optional<std::string>& urlString);
    const std::shared_ptr<platform::MoviePlayerController>& moviePlayer() const { return moviePlayer_; }
    const std::shared_ptr<platform::View>& overlayView() const { return overlayView_; }
    std::optional<platform::URL> movieURL();

    // Makes the player (no event, no view: the movie's display does that).
    void loadAdViewController() override;
    void refreshWithResourceDict(const platform::Value& dictionary) override;
    void initMoviePlayer();
    void playMovie() override;
    void startAnimation() override;
    void stopAnimation() override;
    using MMAnimatedAdViewController::loadAdViewController;
    using MMAnimatedAdViewController::startAnimation;
    using MMAnimatedAdViewController::stopAnimation;
    using MMAnimatedAdViewController::unloadAdViewController;
    void keyWindowChanged();
    // The movie's end (with or without an error) and Done: the interstitial is dismissed,
    // the event completed ("MMAdExit" 3) and the controller unloaded.
    void doneButtonAction();
    void moviePlayBackDidFinish();
    void unloadAdViewController() override;
    void loadView() override;

private:
    void stopObservingPlayer();
    void putOverlayOnKeyWindow();

    std::optional<std::string> movieURLString_;
    std::shared_ptr<platform::MoviePlayerController> moviePlayer_;
    std::shared_ptr<platform::View> overlayView_;
    std::weak_ptr<platform::Window> movieWindow_;
    std::shared_ptr<int> playerObserver_ = std::make_shared<int>(0);
    std::shared_ptr<int> keyWindowObserver_ = std::make_shared<int>(0);
};
