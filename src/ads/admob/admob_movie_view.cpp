#include "src/ads/admob/admob_movie_view.h"

#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "src/ads/admob/flex/admob_flex_ad.h"

namespace {

constexpr double kFadeAwayDuration = 0.4;

const char* eventForState(platform::MoviePlaybackState state) {
    using platform::MoviePlaybackState;
    switch (state) {
        case MoviePlaybackState::Stopped: return "movie.stopped";
        case MoviePlaybackState::Playing: return "movie.playing";
        case MoviePlaybackState::Paused: return "movie.paused";
        case MoviePlaybackState::Interrupted: return "movie.interrupted";
        case MoviePlaybackState::SeekingForward: return "movie.seeking_forward";
        case MoviePlaybackState::SeekingBackward: return "movie.seeking_backward";
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<AdMobMovieView> AdMobMovieView::create(platform::Rect frame, std::optional<platform::URL> contentURL) {
    auto view = std::make_shared<AdMobMovieView>(frame);
    if (contentURL) {
        view->moviePlayer_->setContentURL(std::move(contentURL));
        view->moviePlayer_->prepareToPlay();
    }
    view->observePlayer();
    return view;
}

AdMobMovieView::AdMobMovieView(platform::Rect frame)
    : AdMobFlexTouchRecordingView(frame), moviePlayer_(std::make_shared<platform::MoviePlayerController>()) {
    moviePlayer_->setShouldAutoplay(false);
    moviePlayer_->setScalingMode(platform::MovieScalingMode::AspectFill);
    moviePlayer_->setControlStyle(platform::MovieControlStyle::None);
    setOpaque(false);
    setBackgroundColor(platform::Color::clearColor());
    setAlpha(0);
    if (auto background = moviePlayer_->backgroundView()) background->setBackgroundColor(platform::Color::clearColor());
    moviePlayer_->view()->setFrame(platform::Rect(0, 0, frame.size.width, frame.size.height));
    addSubview(moviePlayer_->view());
}

AdMobMovieView::~AdMobMovieView() {
    platform::NotificationCenter::defaultCenter().removeObserver(observer_.get());
    moviePlayer_->stop();
}

void AdMobMovieView::observePlayer() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<AdMobMovieView> weak = platform::pointerCast<AdMobMovieView>(selfView());
    center.addObserver(observer_, platform::kMoviePlayerLoadStateDidChangeNotification, moviePlayer_.get(),
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->loadStateDidChange();
                       });
    center.addObserver(observer_, platform::kMoviePlayerPlaybackStateDidChangeNotification, moviePlayer_.get(),
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->playbackStateDidChange();
                       });
    center.addObserver(observer_, platform::kMoviePlayerPlaybackDidFinishNotification, moviePlayer_.get(),
                       [weak](const platform::Notification& n) {
                           if (auto self = weak.lock()) self->moviePlayBackDidFinishNotification(n.userInfo);
                       });
}

void AdMobMovieView::setFrame(const platform::Rect& frame) {
    AdMobFlexTouchRecordingView::setFrame(frame);
    if (moviePlayer_) moviePlayer_->view()->setFrame(platform::Rect(0, 0, frame.size.width, frame.size.height));
}

void AdMobMovieView::playNewMovieAtRemoveOnCompletion(const std::string& url, bool removeOnCompletion) {
    // The movie being replaced ends here, but the element goes on with the new one: that end
    // must not fade it away, whatever either movie asks for at its own end.
    removeOnCompletion_ = false;
    moviePlayer_->stop();
    removeOnCompletion_ = removeOnCompletion;
    moviePlayer_->setContentURL(platform::URL::URLWithString(url));
    play();
}

void AdMobMovieView::play() {
    setAlpha(1);
    setUserInteractionEnabled(true);
    moviePlayBackDidFinishCalled_ = false;
    started_ = false;
    stopCalled_ = false;
    ++plays_;
    moviePlayer_->play();
}

void AdMobMovieView::pause() { moviePlayer_->pause(); }

void AdMobMovieView::stop() {
    stopCalled_ = true;
    moviePlayer_->stop();
}

void AdMobMovieView::replay() {
    moviePlayer_->stop();
    moviePlayer_->setInitialPlaybackTime(-1.0);
    play();
}

void AdMobMovieView::remove() {
    removeOnCompletion_ = true;
    moviePlayer_->stop();
}

void AdMobMovieView::setReadyState(unsigned state) {
    readyState_ = state;
    if (state == 0) notifiedReadyState_ = true;  // nothing to wait for, nothing to report
}

bool AdMobMovieView::repeat() const { return moviePlayer_->repeatMode() == platform::MovieRepeatMode::One; }

void AdMobMovieView::setRepeat(bool on) {
    moviePlayer_->setRepeatMode(on ? platform::MovieRepeatMode::One : platform::MovieRepeatMode::None);
}

platform::MovieScalingMode AdMobMovieView::scalingMode() const { return moviePlayer_->scalingMode(); }

void AdMobMovieView::setScalingMode(platform::MovieScalingMode mode) { moviePlayer_->setScalingMode(mode); }

platform::Value AdMobMovieView::userInteractionHistory() const {
    moviePlayer_->stop();
    return AdMobFlexTouchRecordingView::userInteractionHistory();
}

void AdMobMovieView::viewDidAppear() {
    addAnimationTo(*this);
    moviePlayer_->play();
}

void AdMobMovieView::loadStateDidChange() {
    checkIfMovieStarted();
    if (moviePlayer_->loadState() == readyState_) loadedSuccessfully(true);
}

void AdMobMovieView::playbackStateDidChange() {
    checkIfMovieStarted();
    auto state = moviePlayer_->playbackState();
    if (const char* event = eventForState(state)) notifyOfMovieEvent(event);
    if (state == platform::MoviePlaybackState::Stopped) moviePlayBackDidFinish(platform::Value());
}

void AdMobMovieView::checkIfMovieStarted() {
    if (started_ || moviePlayer_->playbackState() != platform::MoviePlaybackState::Playing ||
        moviePlayer_->loadState() == platform::kMovieLoadStateUnknown)
        return;
    started_ = true;
    setAlpha(1);
    notifyOfMovieEvent("movie.started");
}

void AdMobMovieView::moviePlayBackDidFinishNotification(const platform::Value& userInfo) {
    // The player stops before it tells of an ended movie, and whoever heard the stop may have
    // played again already: the notice then belongs to the play that is over, not to this one.
    // An error is told before the stop, so it always concerns the movie at hand.
    if (!userInfo.contains(platform::kMoviePlayerPlaybackDidFinishErrorUserInfoKey) &&
        moviePlayer_->playbackState() != platform::MoviePlaybackState::Stopped)
        return;
    moviePlayBackDidFinish(userInfo);
}

void AdMobMovieView::moviePlayBackDidFinish(const platform::Value& userInfo) {
    bool failed = userInfo.contains(platform::kMoviePlayerPlaybackDidFinishErrorUserInfoKey);
    // A movie still awaited answers for its asset when it ends, so its ad always hears of
    // it once: loaded if it had started playing, else failed (an error, or a stop before
    // it started, as a tap's history makes, after which no error can come).
    loadedSuccessfully(!failed && started_);
    if (moviePlayBackDidFinishCalled_) return;
    moviePlayBackDidFinishCalled_ = true;
    if (failed) return;
    notifyOfMovieEvent("movie.finished");
    if (removeOnCompletion_) fadeAway();
}

void AdMobMovieView::fadeAway() {
    auto keep = platform::pointerCast<AdMobMovieView>(selfView());  // alive until the fade is over
    platform::View::beginAnimationsContext("AdMobFadeMovieAway", nullptr);
    platform::View::setAnimationDuration(kFadeAwayDuration);
    platform::View::setAnimationDelegate(keep);
    // A play during the fade brought the element back: it keeps taking touches.
    platform::View::setAnimationDidStopSelector([keep, plays = plays_](const std::string&, bool, void*) mutable {
        if (keep->plays_ == plays) keep->setUserInteractionEnabled(false);
        keep.reset();
    });
    setAlpha(0);
    platform::View::commitAnimations();
}

void AdMobMovieView::loadedSuccessfully(bool success) {
    if (notifiedReadyState_ || !requiresAsset()) return;
    notifiedReadyState_ = true;
    auto flexAd = flexAd_.lock();
    if (!flexAd) return;
    if (success)
        flexAd->assetLoaded();
    else
        flexAd->assetFailedToLoad();
}

void AdMobMovieView::notifyOfMovieEvent(const std::string& event) {
    if (auto flexAd = flexAd_.lock()) flexAd->notifyOfMovieEvent(event);
}
