/*
 * Plays an ad's movie in the platform movie player with an "Advertisement" bar over it, then
 * dismisses the ad when the movie ends or Done is pressed. A new address replaces the player, and
 * the new player is watched for its finish notice. Play builds the bar and puts it on the key
 * window: at once for a local movie, or, for a streamed one, on the first key-window change or
 * after the timer. Finish and Done both run stop, which completes the event, and then unload,
 * which slides the movie's window away and removes the views. Two process-wide flags in a
 * singleton are shared by every movie controller.
 */
#include "src/ads/medialets/ads/mm_movie_ad_view_controller.h"

#include <numbers>

#include "platform/device/movie_player_controller.h"
#include "platform/foundation/date.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_app_windows.h"
#include "src/ads/medialets/ads/mm_ad_movie.h"
#include "src/ads/medialets/ads/mm_cached_ad.h"
#include "src/ads/medialets/ads/mm_touch_tracking.h"
#include "src/ads/medialets/analytics/medialets_event.h"

namespace {

// This one name links performAfterDelay to cancelPerforms in keyWindowChanged, so whichever comes
// first, the notice or the timer, cancels the other.
constexpr const char* kKeyWindowSelector = "keyWindowChanged";
constexpr double kKeyWindowWaitSeconds = 3.0;
constexpr double kCollapseSeconds = 1.0;

struct MovieFlags {
    bool movieNotShutDown = false;
    // Only movieURL sets this to false, and nothing in this file sets it back, so after one
    // streamed movie every later start waits for a key window.
    bool isMovielocal = true;
};

// Made on first use and shared by all controllers in the process.
MovieFlags& flags() {
    return *platform::Singletons::instance<MovieFlags>([] { return std::make_shared<MovieFlags>(); });
}

}  // namespace

// Observers are keyed by these token addresses; removing them here stops notices from reaching a
// controller being destroyed.
MMMovieAdViewController::~MMMovieAdViewController() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(playerObserver_.get());
    center.removeObserver(keyWindowObserver_.get());
}

bool MMMovieAdViewController::movieNotShutDown() { return flags().movieNotShutDown; }
bool MMMovieAdViewController::isMovielocal() { return flags().isMovielocal; }

void MMMovieAdViewController::loadAdViewController() {
    setMovieURLString(ad() ? ad()->mainFile : std::nullopt);
}

// A null dictionary changes nothing. A missing or non-string "movieURLString" clears the address,
// and if that is a change the player is rebuilt from whatever movieURL resolves.
void MMMovieAdViewController::refreshWithResourceDict(const platform::Value& dictionary) {
    if (dictionary.isNull()) return;
    MMAnimatedAdViewController::refreshWithResourceDict(dictionary);
    const platform::Value& url = dictionary["movieURLString"];
    setMovieURLString(url.isString() ? std::optional<std::string>(url.stringValue()) : std::nullopt);
}

// Two empty optionals, or the same string, keep the current player. Otherwise the old observer is
// removed before the reset, so the old player's finish notice is not handled.
void MMMovieAdViewController::setMovieURLString(const std::optional<std::string>& urlString) {
    if (urlString == movieURLString_) return;
    movieURLString_ = urlString;
    stopObservingPlayer();
    moviePlayer_.reset();
    initMoviePlayer();
}

// The search list holds only the ad's folder, or is empty when the ad has none; the lambda
// supplies the ad's main file path as a fallback.
std::optional<platform::URL> MMMovieAdViewController::movieURL() {
    auto folder = ad() ? ad()->path() : std::nullopt;
    MMAdMovie movie = resolveAdMovie(movieURLString_.value_or(""), folder ? std::vector{*folder} : std::vector<std::string>{},
                                     [this] { return ad() ? ad()->mainFilePath() : std::nullopt; });
    if (movie.streamed) flags().isMovielocal = false;
    return movie.url;
}

void MMMovieAdViewController::initMoviePlayer() {
    // Runs on every player rebuild, before the player exists.
    if (auto adView = this->adView()) adView->willDisplayInterstitialAd();
    moviePlayer_ = std::make_shared<platform::MoviePlayerController>(movieURL());
    // Only this player's finish notice is observed; the weak capture keeps the center from holding
    // the controller alive.
    platform::NotificationCenter::defaultCenter().addObserver(
        playerObserver_, platform::kMoviePlayerPlaybackDidFinishNotification, moviePlayer_.get(),
        [weak = std::weak_ptr(selfController())](const platform::Notification&) {
            if (auto self = platform::pointerCast<MMMovieAdViewController>(weak.lock())) self->moviePlayBackDidFinish();
        });
    moviePlayer_->setScalingMode(platform::MovieScalingMode::AspectFit);
    moviePlayer_->setMovieControlMode(platform::MovieControlMode::Hidden);
    moviePlayer_->setBackgroundColor(platform::Color::blackColor());
}

void MMMovieAdViewController::playMovie() {
    // Holds a strong reference so the controller outlives any owner dropped during start.
    auto keep = selfController();
    startAnimation();
    recordLoad(false);
}

void MMMovieAdViewController::startAnimation() {
    if (!moviePlayer_) return;
    auto keep = selfController();
    moviePlayer_->play();
    // stopAnimation acts only while this is set.
    flags().movieNotShutDown = true;
    // With no player window, movieWindow_ keeps its old value and no touch rectangle is
    // registered.
    if (auto window = moviePlayer_->window()) {
        movieWindow_ = window;
        MMTouchTracking::tellObjectAboutTouchInRectOfView(keep, window->bounds(), *window);
    }

    auto bar = makeAdvertisementBar(keep, [weak = std::weak_ptr(keep)] {
        if (auto self = platform::pointerCast<MMMovieAdViewController>(weak.lock())) self->doneButtonAction();
    });
    if (overlayView_) overlayView_->removeFromSuperview();  // a second play keeps one bar
    overlayView_ = std::make_shared<platform::View>(bar->frame());
    overlayView_->addSubview(bar);
    // A quarter turn followed by a shift of (220, -60).
    overlayView_->setTransform(platform::AffineTransform::makeRotation(std::numbers::pi / 2).translate(220, -60));

    // A local movie's window is already there, but the bar is placed only when the application has
    // two windows.
    if (flags().isMovielocal) {
        if (medialets::applicationHasTwoWindows()) putOverlayOnKeyWindow();
        return;
    }
    // A streamed movie's window comes when the stream starts.
    platform::NotificationCenter::defaultCenter().addObserver(
        keyWindowObserver_, platform::kWindowDidBecomeKeyNotification, nullptr,
        [weak = std::weak_ptr(keep)](const platform::Notification&) {
            if (auto self = platform::pointerCast<MMMovieAdViewController>(weak.lock())) self->keyWindowChanged();
        });
    // A fallback after 3 seconds in case no key-window notice comes.
    platform::RunLoop::main().performAfterDelay(this, kKeyWindowSelector, kKeyWindowWaitSeconds,
                                                [weak = std::weak_ptr(keep)] {
                                                    if (auto self = platform::pointerCast<MMMovieAdViewController>(weak.lock()))
                                                        self->keyWindowChanged();
                                                });
}

// The view is added first, so the overlay sits above it; with no key window nothing is added.
void MMMovieAdViewController::putOverlayOnKeyWindow() {
    auto window = platform::Application::sharedApplication()->keyWindow();
    if (!window) return;
    window->addSubview(view());
    window->addSubview(overlayView_);
}

void MMMovieAdViewController::keyWindowChanged() {
    // With one window this returns early and leaves both the observer and the timer in place.
    if (!medialets::applicationHasTwoWindows()) return;
    if (moviePlayer_ && moviePlayer_->window()) movieWindow_ = moviePlayer_->window();
    // After unload the overlay is gone, so a late call places nothing.
    if (overlayView_) putOverlayOnKeyWindow();
    platform::NotificationCenter::defaultCenter().removeObserver(keyWindowObserver_.get());
    platform::RunLoop::main().cancelPerforms(this, kKeyWindowSelector);
}

void MMMovieAdViewController::doneButtonAction() {
    // Stopping the player sends no finish notice, so Done ends the ad as the movie's end does.
    moviePlayBackDidFinish();
}

// Order: announce the dismissal, stop (which completes the event and reports didDismiss), then
// unload.
void MMMovieAdViewController::moviePlayBackDidFinish() {
    auto keep = selfController();
    if (auto adView = this->adView()) adView->willDismissInterstitialAd();
    stopAnimation();
    unloadAdViewController();
}

void MMMovieAdViewController::stopAnimation() {
    // A second finish, such as Done followed by the player's end, does nothing here.
    if (!flags().movieNotShutDown) return;
    auto keep = selfController();
    flags().movieNotShutDown = false;
    if (moviePlayer_) {
        // The window is read before stop().
        auto window = moviePlayer_->window();
        moviePlayer_->stop();
        if (window) MMTouchTracking::tellObjectAboutTouchInRectOfView(keep, view()->bounds(), *window);
    }
    if (auto event = this->event()) {
        // The exit reason, and the collapse time in seconds since 1970.
        event->setNumberForKey(MMAdExit::Dismissed, MMAdExitKey);
        event->setNumberForKey(platform::Date::now().timeIntervalSince1970(), MMAdCollapseKey);
    }
    postNotification(kMMADAdViewedNotification);
    if (auto adView = this->adView()) adView->didDismissInterstitialAd();
    stopObservingPlayer();
    // Clearing the address means a later set to the earlier address still builds a new player.
    movieURLString_.reset();
    moviePlayer_.reset();
}

void MMMovieAdViewController::stopObservingPlayer() {
    platform::NotificationCenter::defaultCenter().removeObserver(playerObserver_.get());
}

void MMMovieAdViewController::unloadAdViewController() {
    auto keep = selfController();
    stopMonitoringVisibility();
    // The key window slides away only while it is the movie's own: the application's window
    // stays where it is.
    auto window = platform::Application::sharedApplication()->keyWindow();
    // An expired weak window gives null, so it never matches.
    if (window && window == movieWindow_.lock()) {
        const platform::Rect frame = window->frame();
        platform::View::beginAnimationsContext("collapse", nullptr);
        platform::View::setAnimationDuration(kCollapseSeconds);
        platform::View::setAnimationCurve(platform::ViewAnimationCurve::EaseOut);
        // Moves the window down by its own height. For example, (0, 0, 320, 480) becomes (0, 480,
        // 320, 480), just below its old place.
        window->setFrame(platform::Rect(frame.origin.x, frame.origin.y + frame.size.height, frame.size.width,
                                        frame.size.height));
        platform::View::commitAnimations();
    }
    // The check avoids asking view() for a view that was never loaded.
    if (isViewLoaded()) view()->removeFromSuperview();
    if (overlayView_) overlayView_->removeFromSuperview();
    overlayView_.reset();
    setLoaded(false);
}

void MMMovieAdViewController::loadView() {
    setView(std::make_shared<platform::View>(platform::Screen::applicationFrame()));
}
