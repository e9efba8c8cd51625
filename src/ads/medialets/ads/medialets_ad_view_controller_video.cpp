// The controller base's video road: a page's movie, full screen on the player's own window.
#include <numbers>

#include "platform/device/movie_player_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "src/ads/medialets/ads/medialets_ad_pages.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/medialets_app_windows.h"
#include "src/ads/medialets/ads/mm_ad_movie.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_folder_path.h"
#include "src/ads/medialets/ads/mm_js_bridge.h"
#include "src/ads/medialets/ads/mm_touch_tracking.h"

// Hands the page's movie to the hook that MedialetsAdPages has installed; when no hook is
// installed, nothing plays.
void MedialetsAdViewController::createAndPlayVideo(const std::string& url) {
    if (const auto& play = MedialetsAdPages::installed().createAndPlayVideo) play(*this, url);
}

void MedialetsAdViewController::playEmbeddedVideo(const std::string& text) {
    // Holds this controller alive for the whole call; the observers and the bar's action below
    // capture only weak copies of it.
    auto keep = selfAdViewController();
    std::vector<std::string> folders;
    auto adFolder = getPath();
    if (adFolder) folders.push_back(*adFolder);
    // Builds the list of folders a movie may come from: first the ad's own folder, then the
    // folders of a controller that also implements MMJSBridgePageFolders.
    if (auto pageFolders = dynamic_cast<const MMJSBridgePageFolders*>(this))
        for (const std::string& folder : pageFolders->bridgePageFolders()) folders.push_back(folder);
    // The fallback reads the text as a file name inside the ad's folder, and gives nothing when
    // the ad has no path.
    MMAdMovie movie = resolveAdMovie(text, folders, [&]() -> std::optional<std::string> {
        return adFolder ? fileInsideFolder(*adFolder, text) : std::nullopt;
    });
    // If the text resolves to no URL, the call ends here: no player, overlay or observation is
    // created.
    if (!movie.url) return;

    // A new movie replaces one still playing.
    if (embeddedMoviePlayer_) embeddedMovieDoneButtonAction();
    embeddedMoviePlayer_ = std::make_shared<platform::MoviePlayerController>(movie.url);
    embeddedMovieOverlayView_ = std::make_shared<platform::View>(platform::Screen::bounds());
    embeddedMoviePlayer_->setMovieControlMode(platform::MovieControlMode::Hidden);
    embeddedMoviePlayer_->setBackgroundColor(platform::Color::blackColor());

    auto& center = platform::NotificationCenter::defaultCenter();
    // Every observation is registered under the embeddedMovieObserver_ token, so a single
    // removeObserver of the token clears them all. This one listens only to the player just made.
    center.addObserver(embeddedMovieObserver_, platform::kMoviePlayerPlaybackDidFinishNotification,
                       embeddedMoviePlayer_.get(), [weak = std::weak_ptr(keep)](const platform::Notification&) {
                           if (auto self = weak.lock()) self->embeddedMovieDidFinish();
                       });
    embeddedMoviePlayer_->play();
    // Touch tracking covers the bounds of the player's window when the player has one after play.
    if (auto window = embeddedMoviePlayer_->window())
        MMTouchTracking::tellObjectAboutTouchInRectOfView(keep, window->bounds(), *window);

    // The bar's Done button runs the same teardown as the movie's end.
    auto bar = makeAdvertisementBar(keep, [weak = std::weak_ptr(keep)] {
        if (auto self = weak.lock()) self->embeddedMovieDoneButtonAction();
    });
    bar->setTransform(platform::AffineTransform::makeRotation(std::numbers::pi / 2).translate(218, -60));
    embeddedMovieOverlayView_->addSubview(bar);

    // A file movie lays its overlay at once, but only when the application has two windows. With
    // one window the overlay is not added anywhere here.
    if (!movie.streamed) {
        if (medialets::applicationHasTwoWindows()) embeddedMovieKeyWindowChanged();
        return;
    }
    // A stream's window comes when the stream starts.
    center.addObserver(embeddedMovieObserver_, platform::kWindowDidBecomeKeyNotification, nullptr,
                       [weak = std::weak_ptr(keep)](const platform::Notification&) {
                           if (auto self = weak.lock()) self->embeddedMovieKeyWindowChanged();
                       });
}

void MedialetsAdViewController::embeddedMovieKeyWindowChanged() {
    // Does nothing until the application has two windows and an overlay still exists. After the
    // first key window takes the overlay, the key-window observation is removed, so the overlay is
    // laid only once.
    if (!medialets::applicationHasTwoWindows() || !embeddedMovieOverlayView_) return;
    if (auto window = platform::Application::sharedApplication()->keyWindow()) window->addSubview(embeddedMovieOverlayView_);
    platform::NotificationCenter::defaultCenter().removeObserver(embeddedMovieObserver_.get(),
                                                                 platform::kWindowDidBecomeKeyNotification);
}

void MedialetsAdViewController::embeddedMovieDidFinish() {
    // The finish observation is removed first. The Done path then removes whatever observations
    // remain.
    platform::NotificationCenter::defaultCenter().removeObserver(embeddedMovieObserver_.get(),
                                                                 platform::kMoviePlayerPlaybackDidFinishNotification);
    embeddedMovieDoneButtonAction();
}

// Teardown runs in this order: observations, overlay, player. std::exchange empties the member
// before stop, so any call made during stop finds no player to stop again. playEmbeddedVideo also
// uses this path to replace a movie that is still playing.
void MedialetsAdViewController::embeddedMovieDoneButtonAction() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(embeddedMovieObserver_.get());
    // The bar goes with the movie, wherever it was laid.
    if (embeddedMovieOverlayView_) embeddedMovieOverlayView_->removeFromSuperview();
    embeddedMovieOverlayView_.reset();
    if (auto player = std::exchange(embeddedMoviePlayer_, nullptr)) player->stop();
}
