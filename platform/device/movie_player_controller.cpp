#include "platform/device/movie_player_controller.h"

#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/timer.h"
#include "platform/ui/label.h"

namespace platform {

namespace {

struct PlayingPlayers {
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
    return "stopped";
}

// The configured length of every movie, if any.
std::optional<double> movieLength() {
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
}

MoviePlayerController::~MoviePlayerController() {
    if (endTimer_) endTimer_->invalidate();
}

void MoviePlayerController::setContentURL(std::optional<URL> url) {
    contentURL_ = std::move(url);
    view_->url_ = contentURL_ ? contentURL_->absoluteString() : "";
    played_ = 0;
}

void MoviePlayerController::setState(MoviePlaybackState state) {
    if (state == state_) return;
    state_ = state;
    view_->state_ = state;
    auto& reg = registry()->players;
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
    if (state_ == MoviePlaybackState::Stopped) played_ = 0;
    playingSince_ = Clock::now();
    setState(MoviePlaybackState::Playing);
    scheduleEnd();
}

void MoviePlayerController::pause() {
    if (state_ != MoviePlaybackState::Playing) return;
    played_ += Clock::now() - playingSince_;
    if (endTimer_) endTimer_->invalidate();
    setState(MoviePlaybackState::Paused);
}

void MoviePlayerController::stop() {
    if (endTimer_) endTimer_->invalidate();
    played_ = 0;
    setState(MoviePlaybackState::Stopped);
}

void MoviePlayerController::scheduleEnd() {
    if (endTimer_) endTimer_->invalidate();
    endTimer_.reset();
    auto length = movieLength();
    if (!length) return;
    endTimer_ = Timer::scheduled(std::max(0.0, *length - played_), false, [weak = weak_from_this()](Timer&) {
        if (auto self = weak.lock()) self->finishPlayback(MovieFinishReason::PlaybackEnded);
    });
}

bool MoviePlayerController::finishPlayback(MovieFinishReason reason) {
    if (state_ == MoviePlaybackState::Stopped) return false;
    auto keep = weak_from_this().lock();
    if (endTimer_) endTimer_->invalidate();
    played_ = 0;
    setState(MoviePlaybackState::Stopped);
    NotificationCenter::defaultCenter().post(
        kMoviePlayerPlaybackDidFinishNotification, keep,
        Value::dictionary({{kMoviePlayerPlaybackDidFinishReasonUserInfoKey, Value(static_cast<long long>(reason))}}));
    return true;
}

std::vector<std::shared_ptr<MoviePlayerController>> MoviePlayerController::playingPlayers() {
    std::vector<std::shared_ptr<MoviePlayerController>> out;
    for (auto& w : registry()->players)
        if (auto p = w.lock()) out.push_back(p);
    return out;
}

}  // namespace platform
