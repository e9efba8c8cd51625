/*
 * Simulates a movie player whose state is kept in state_, mirrored into its view for the screen
 * dump and announced by notifications. play, pause, stop and the drivers all pass through
 * setState, which also keeps a process-wide registry of players not stopped, read by
 * playingPlayers. Time played is played_ plus the clock since playingSince_. An end timer, derived
 * from the "movie_playback_seconds" setting, calls reachEnd. On the old API a full-screen window
 * opens on a play from the start and closes when playback stops.
 */
#include "platform/device/movie_player_controller.h"

#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/timer.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

namespace platform {

namespace {

struct PlayingPlayers {
    // Held weakly so a released player simply drops out; playingPlayers skips it.
    std::vector<std::weak_ptr<MoviePlayerController>> players;
};

std::shared_ptr<PlayingPlayers> registry() {
    return Singletons::instance<PlayingPlayers>([] { return std::make_shared<PlayingPlayers>(); });
}

const char* stateName(MoviePlaybackState s) {
    switch (s) {
        case MoviePlaybackState::Stopped: return "stopped";
        case MoviePlaybackState::Playing: return "playing";
        case MoviePlaybackState::Paused: return "paused";
        case MoviePlaybackState::Interrupted: return "interrupted";
        case MoviePlaybackState::SeekingForward: return "seeking-forward";
        case MoviePlaybackState::SeekingBackward: return "seeking-backward";
    }
    // Reached only for a value outside the enumerators.
    return "stopped";
}

// The configured length of every movie, if any.
std::optional<double> movieLength() {
    // Empty text means no length and is told apart before parsing; a negative length is clamped to
    // 0.
    std::string text = Settings::value(kMoviePlaybackSecondsSetting);
    if (text.empty()) return std::nullopt;
    return std::max(0.0, Settings::doubleValue(kMoviePlaybackSecondsSetting));
}

}  // namespace

void MoviePlayerView::describeAttributes(std::vector<std::string>& out) const {
    if (!url_.empty()) out.push_back("url=" + quoted(url_));
    out.push_back(std::string("state=") + stateName(state_));
}

MoviePlayerController::MoviePlayerController(std::optional<URL> contentURL)
    : contentURL_(std::move(contentURL)), view_(std::make_shared<MoviePlayerView>(Rect(0, 0, 320, 480))) {
    view_->url_ = contentURL_ ? contentURL_->absoluteString() : "";
    view_->setBackgroundColor(Color::blackColor());
    // The background view exists only on the new API, sized to the view and stretching with it;
    // backgroundView() stays null on the old one.
    if (hasNewAPI()) {
        backgroundView_ = std::make_shared<View>(view_->bounds());
        backgroundView_->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
        view_->addSubview(backgroundView_);
    }
}

MoviePlayerController::~MoviePlayerController() {
    if (endTimer_) endTimer_->invalidate();
    if (windowTimer_) windowTimer_->invalidate();
    if (window_) window_->setHidden(true);
}

// Any value but "old", empty or misspelt included, selects the new API.
bool MoviePlayerController::hasNewAPI() { return Settings::value(kMovieAPISetting) != "old"; }

void MoviePlayerController::setControlStyle(MovieControlStyle style) {
    if (hasNewAPI()) controlStyle_ = style;
}

void MoviePlayerController::setScalingMode(MovieScalingMode mode) {
    // An equal value returns before posting, so the notification marks only real changes.
    if (mode == scalingMode_) return;
    scalingMode_ = mode;
    NotificationCenter::defaultCenter().post(kMoviePlayerScalingModeDidChangeNotification, weak_from_this().lock());
}

void MoviePlayerController::setLoadState(unsigned state) {
    // Same rule as the scaling mode: no notification without a change.
    if (state == loadState_) return;
    loadState_ = state;
    NotificationCenter::defaultCenter().post(kMoviePlayerLoadStateDidChangeNotification, weak_from_this().lock());
}

void MoviePlayerController::setPlaybackState(MoviePlaybackState state) {
    // Stopped and Playing go through stop and play so that clock, timers and window follow. Other
    // states bank time while playing and cancel the end timer, so an interrupted movie does not
    // end by itself.
    if (state == MoviePlaybackState::Stopped) return stop();
    if (state == MoviePlaybackState::Playing) return play();
    // played_ 3, playing since 10, now 14: played_ becomes 7.
    if (state_ == MoviePlaybackState::Playing) played_ += Clock::now() - playingSince_;
    if (endTimer_) endTimer_->invalidate();
    setState(state);
}

void MoviePlayerController::finishPreloading() {
    NotificationCenter::defaultCenter().post(kMoviePlayerContentPreloadDidFinishNotification, weak_from_this().lock());
}

void MoviePlayerController::setContentURL(std::optional<URL> url) {
    contentURL_ = std::move(url);
    view_->url_ = contentURL_ ? contentURL_->absoluteString() : "";
    // A new movie restarts the elapsed time; the playback state is left as it is.
    played_ = 0;
}

void MoviePlayerController::setState(MoviePlaybackState state) {
    // Setting the same state posts nothing and leaves the registry alone.
    if (state == state_) return;
    state_ = state;
    view_->state_ = state;
    auto& reg = registry()->players;
    // The entry is removed first so a player is never listed twice, then added back only while not
    // stopped; expired entries are pruned too.
    reg.erase(std::remove_if(reg.begin(), reg.end(),
                             [this](auto& w) { auto p = w.lock(); return !p || p.get() == this; }),
              reg.end());
    bool active = state != MoviePlaybackState::Stopped;
    if (active)
        if (auto self = weak_from_this(); !self.expired()) reg.push_back(self);
    NotificationCenter::defaultCenter().post(kMoviePlayerPlaybackStateDidChangeNotification, weak_from_this().lock());
}

void MoviePlayerController::play() {
    if (state_ == MoviePlaybackState::Playing) return;
    // Only a play from Stopped resets played_, to initialPlaybackTime or 0 when that is negative;
    // resuming from Paused keeps the banked time.
    bool fromStart = state_ == MoviePlaybackState::Stopped;
    if (fromStart) played_ = std::max(0.0, initialPlaybackTime_);
    // The clock starts before setState, so an observer that pauses on the state change banks a
    // correct duration.
    playingSince_ = Clock::now();
    setState(MoviePlaybackState::Playing);
    if (fromStart && !hasNewAPI()) openWindowWhenDue();
    // Length 30 and initial time 10: the end timer fires after 20 seconds.
    scheduleEnd();
}

void MoviePlayerController::openWindowWhenDue() {
    // An open or pending window means this play already has one.
    if (window_ || windowTimer_) return;
    const auto& scheme = contentURL_ ? contentURL_->scheme() : std::nullopt;
    // Schemes are case-blind: "HTTP://" streams too.
    bool streamed = scheme && (equalsIgnoringCase(*scheme, "http") || equalsIgnoringCase(*scheme, "https"));
    // A movie that is not http(s), or a delay of 0 or less, opens the window at once.
    double delay = streamed ? std::max(0.0, Settings::doubleValue(kMovieWindowDelaySetting)) : 0.0;
    if (delay <= 0) return openWindow();
    windowTimer_ = Timer::scheduled(delay, false, [weak = weak_from_this()](Timer&) {
        if (auto self = weak.lock()) {
            self->windowTimer_.reset();
            // The handle is cleared first; a player stopped during the delay opens no window.
            if (self->state_ != MoviePlaybackState::Stopped) self->openWindow();
        }
    });
}

void MoviePlayerController::openWindow() {
    auto app = Application::sharedApplication();
    // Remembered weakly so the key can go back at close without keeping that window alive.
    previousKeyWindow_ = app->keyWindow();
    window_ = std::make_shared<Window>();
    auto background = std::make_shared<MovieVideoBackgroundView>(window_->bounds());
    background->setBackgroundColor(Color::blackColor());
    background->setAutoresizingMask(ViewAutoresizing::FlexibleWidth | ViewAutoresizing::FlexibleHeight);
    // The view leaves wherever the application put it and fills the background; closing the window
    // does not put it back.
    view_->removeFromSuperview();
    view_->setFrame(background->bounds());
    background->addSubview(view_);
    window_->addSubview(background);
    window_->makeKeyAndVisible();
}

void MoviePlayerController::closeWindow() {
    if (windowTimer_) windowTimer_->invalidate();
    windowTimer_.reset();
    if (!window_) return;
    // window() already reads null while the window is hidden and the key passes back.
    auto window = std::move(window_);
    window_.reset();
    view_->removeFromSuperview();
    window->setHidden(true);
    // The key returns only to a previous window that still exists and is visible.
    if (auto previous = previousKeyWindow_.lock(); previous && previous->isVisible()) previous->makeKeyWindow();
}

void MoviePlayerController::pause() {
    if (state_ != MoviePlaybackState::Playing) return;
    played_ += Clock::now() - playingSince_;
    if (endTimer_) endTimer_->invalidate();
    setState(MoviePlaybackState::Paused);
}

void MoviePlayerController::stop() {
    if (endTimer_) endTimer_->invalidate();
    // Zeroed so the next play starts from initialPlaybackTime.
    played_ = 0;
    closeWindow();
    setState(MoviePlaybackState::Stopped);
}

void MoviePlayerController::scheduleEnd() {
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
    auto length = movieLength();
    if (!length) return;
    // A movie already past its length (30 seconds, 35 played) gets a delay of 0.
    endTimer_ = Timer::scheduled(std::max(0.0, *length - played_), false, [weak = weak_from_this()](Timer&) {
        if (auto self = weak.lock()) self->reachEnd();
    });
}

void MoviePlayerController::reachEnd() {
    if (repeatMode_ != MovieRepeatMode::One) {
        finishPlayback(MovieFinishReason::PlaybackEnded);
        return;
    }
    played_ = 0;  // over again, without a finish
    // The clock restarts with played_, so the next timer runs the full length; the state stays
    // Playing and no notification goes out.
    playingSince_ = Clock::now();
    scheduleEnd();
}

bool MoviePlayerController::finishPlayback(MovieFinishReason reason, const Error* error) {
    // Paused, interrupted and seeking players finish too; only Stopped answers false.
    if (state_ == MoviePlaybackState::Stopped) return false;
    // The strong reference keeps the player alive if an observer lets it go during the posts.
    auto keep = weak_from_this().lock();
    if (endTimer_) endTimer_->invalidate();
    played_ = 0;
    closeWindow();
    // The reason goes as its integer: PlaybackError is 1.
    Value info = Value::dictionary({{kMoviePlayerPlaybackDidFinishReasonUserInfoKey, Value(static_cast<long long>(reason))}});
    auto& center = NotificationCenter::defaultCenter();
    if (error) {
        // A movie that cannot be played says so first, then stops.
        info.set(kMoviePlayerPlaybackDidFinishErrorUserInfoKey,
                 Value::dictionary({{"domain", Value(error->domain)},
                                    {"code", Value(static_cast<long long>(error->code))},
                                    {"description", Value(error->localizedDescription())}}));
        center.post(kMoviePlayerPlaybackDidFinishNotification, keep, std::move(info));
        // With an error the notification comes before the state change; without one the order is
        // reversed below.
        setState(MoviePlaybackState::Stopped);
        return true;
    }
    setState(MoviePlaybackState::Stopped);
    center.post(kMoviePlayerPlaybackDidFinishNotification, keep, std::move(info));
    return true;
}

// Copies strong pointers, dropping players already released.
std::vector<std::shared_ptr<MoviePlayerController>> MoviePlayerController::playingPlayers() {
    std::vector<std::shared_ptr<MoviePlayerController>> out;
    for (auto& w : registry()->players)
        if (auto p = w.lock()) out.push_back(p);
    return out;
}

}  // namespace platform
