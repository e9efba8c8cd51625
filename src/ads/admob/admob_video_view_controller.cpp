/*
 * Runs the video landing page. Loading builds the movie player, an optional skip button shown
 * during the splash, the centred splash picture and a spinner. Appearing arms a timer that starts
 * the video once the splash time has passed. Playing takes one of two paths, chosen once per
 * launch by hasNewMovieAPI. On the new path the player's view goes into the page's content view.
 * On the old path the player's own window is searched for every 0.1 s, up to 100 times, and turned
 * with the status bar. Once the player is in place, moviePlayerStarted records the visit and adds
 * the overlay if the page draws its own controls. The end of play, a stop or a skip leads through
 * endOfPlayback and giveScreenBack to one of three outcomes: leave at once, move the overlay and a
 * replay button onto the page, or leave 7.5 s later.
 */
#include "src/ads/admob/admob_video_view_controller.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>

#include "platform/device/audio_session.h"
#include "platform/device/movie_player_controller.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/numeric_compare.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/timer.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_animation.h"
#include "platform/ui/window.h"
#include "src/ads/admob/admob_analytics_data.h"
#include "src/ads/admob/admob_interstitial_ad.h"
#include "src/ads/admob/admob_localizer.h"
#include "src/ads/admob/admob_modal_helper.h"
#include "src/ads/admob/admob_util.h"
#include "src/ads/admob/admob_video_info.h"
#include "src/ads/admob/admob_video_player_button.h"
#include "src/ads/admob/admob_video_player_overlay_view.h"

namespace {

using platform::InterfaceOrientation;

constexpr double kLandscapeOverlaySeconds = 5.0;
// Once the end state is shown, the page leaves by itself after 7.5 s unless a button press or a
// replay cancels it.
constexpr double kInterstitialEndSeconds = 7.5;
// After a playback error the alert is shown and the page skips away 0.8 s later.
constexpr double kErrorSkipDelay = 0.8;
constexpr double kWindowSearchInterval = 0.1;
// 100 tries at 0.1 s apart: the old player's window is searched for about 10 s.
constexpr int kWindowSearchTries = 100;
constexpr double kDoneButtonFadeDuration = 0.3;
// When another page takes over, this page fades out in 0.32 s; it fades back in over 1.28 s when
// control returns.
constexpr double kFadeOutDuration = 0.32;
constexpr double kFadeInDuration = 1.28;
// The kindName of the view searched for in the key window on the old path.
constexpr const char* kMovieWindowContentKind = "MPVideoBackgroundView";

// Process-wide: the page that started playing last, and the per-launch answer of the API test.
struct VideoPages {
    // Held weakly, so the record does not keep a finished page alive; lastPlayerOrNil answers null
    // once the page is gone.
    std::weak_ptr<AdMobVideoViewController> lastPlayer;
    // Empty until hasNewMovieAPI first answers; after that, the answer is reused for the rest of
    // the launch.
    std::optional<bool> newMovieAPI;
};

std::shared_ptr<VideoPages> videoPages() {
    return platform::Singletons::instance<VideoPages>([] { return std::make_shared<VideoPages>(); });
}

// The first view of `kind` below `root`, depth first.
std::shared_ptr<platform::View> findViewOfKind(const std::shared_ptr<platform::View>& root, const std::string& kind) {
    for (const auto& child : root->subviews()) {
        // A child is checked before its own subtree is searched, so the first match found depth
        // first wins; null if there is none.
        if (child->kindName() == kind) return child;
        if (auto found = findViewOfKind(child, kind)) return found;
    }
    return nullptr;
}

// The screen's bounds as the interface turned to `orientation` sees them.
platform::Rect screenBoundsFor(InterfaceOrientation orientation) {
    platform::Rect screen = platform::Screen::bounds();
    // Example: a 320x480 screen seen in landscape gives 480x320 bounds, with the origin unchanged.
    if (platform::isLandscape(orientation)) std::swap(screen.size.width, screen.size.height);
    return screen;
}

}  // namespace

// ---- Class operations

std::shared_ptr<AdMobVideoViewController> AdMobVideoViewController::lastPlayerOrNil() {
    return videoPages()->lastPlayer.lock();
}

bool AdMobVideoViewController::hasNewMovieAPI() {
    auto pages = videoPages();
    if (pages->newMovieAPI) return *pages->newMovieAPI;
    // The platform answer can only be turned from yes to no. A missing DTSDKName, or one with no
    // digit, keeps the platform's answer.
    bool answer = platform::MoviePlayerController::hasNewAPI();
    if (answer) {
        // An application built for a system before 3.2 gets the old behaviour.
        if (const platform::ValueString* sdk = platform::Bundle::mainBundle()->objectForInfoDictionaryKey("DTSDKName").stringIf()) {
            auto digit = std::find_if(sdk->begin(), sdk->end(), [](unsigned char c) { return std::isdigit(c); });
            // The text from the first digit on is compared with "3.2". For example, a name whose
            // digits read "3.1" compares lower and gives false.
            if (digit != sdk->end() && platform::compareNumerically(std::string(digit, sdk->end()), "3.2") < 0) answer = false;
        }
    }
    // Both yes and no are cached, so the bundle is read at most once per launch.
    pages->newMovieAPI = answer;
    return answer;
}

int AdMobVideoViewController::audioRoute() {
    auto& session = platform::AudioSession::shared();
    auto status = session.initialize();
    // An already-initialized session is accepted. Any other failure answers 0.
    if (status != platform::AudioSessionStatus::Ok && status != platform::AudioSessionStatus::AlreadyInitialized) return 0;
    std::optional<std::string> route;
    // Without a readable route, the answer is 0, the same as "Speaker".
    if (session.currentRoute(route) != platform::AudioSessionStatus::Ok || !route) return 0;
    if (*route == "Headphone" || *route == "Headset") return 1;
    if (*route == "Speaker") return 0;
    // An empty route name answers 2, and any unlisted name answers 4.
    if (route->empty()) return 2;
    return 4;
}

// ---- Life

std::shared_ptr<AdMobVideoViewController> AdMobVideoViewController::initWithInfo(std::shared_ptr<AdMobVideoInfo> info) {
    auto page = std::make_shared<AdMobVideoViewController>();
    page->info_ = std::move(info);
    // Each overlay button gets the page as its weak player so its presses reach recordButtonPress.
    // This only works once the page is owned by a shared pointer.
    for (const auto& button : page->info_->overlayButtons) button->setPlayer(page);
    return page;
}

AdMobVideoViewController::AdMobVideoViewController() {
    setGetOrientationNotifications(true);
    setShouldChangeOrientation(false);
    setShouldTrackOrientation(true);
    setAlwaysGoBackToLastPublisherSupportedOrientation(true);
    setWantsToTrackChildOrientationChange(true);
    originalDeviceOrientationNotifications_ = platform::isGeneratingDeviceOrientationNotifications();
}

AdMobVideoViewController::~AdMobVideoViewController() {
    // The observer and both timers are dropped so that none of them calls back into a page being
    // destroyed. If the player is still held, it is stopped.
    platform::NotificationCenter::defaultCenter().removeObserver(playerObserver_.get());
    if (giveBackTimer_) giveBackTimer_->invalidate();
    if (windowSearchTimer_) windowSearchTimer_->invalidate();
    if (moviePlayer_) moviePlayer_->stop();
}

std::shared_ptr<AdMobVideoViewController> AdMobVideoViewController::selfVideoPage() {
    return platform::pointerCast<AdMobVideoViewController>(selfController());
}

void AdMobVideoViewController::setInterstitialAd(const std::shared_ptr<AdMobInterstitialAdInternal>& interstitial) {
    AdMobModalViewController::setInterstitialAd(interstitial);
    // With an interstitial the end state no longer stays: it leaves after 7.5 s, and the done
    // button reads Skip.
    shouldKeepOverlayShowingAtEnd_ = false;
    if (interstitial) info_->doneButtonSaysSkip = true;
}

void AdMobVideoViewController::setPubDelegate(std::weak_ptr<AdMobDelegateWrapper> delegate) {
    // The overlay buttons' openers get the delegate before the base class stores it.
    info_->setPubDelegate(delegate);
    AdMobModalViewController::setPubDelegate(std::move(delegate));
}

// ---- Building

void AdMobVideoViewController::loadViewWithBounds(const platform::Rect& bounds) { buildPlayerAndBranding(bounds); }

void AdMobVideoViewController::buildPlayerAndBranding(const platform::Rect& bounds) {
    std::optional<platform::URL> url;
    if (info_->videoURL) url = platform::URL::URLWithString(*info_->videoURL);
    if (!url) {
        // Nothing to play: the page goes once it has finished coming in.
        platform::RunLoop::main().post([weak = std::weak_ptr(selfVideoPage())] {
            if (auto page = weak.lock()) page->giveScreenBack();
        });
        return;
    }
    moviePlayer_ = std::make_shared<platform::MoviePlayerController>(url);
    // Only finish notifications from this page's own player are observed. A later player built by
    // restart gets its own registration.
    platform::NotificationCenter::defaultCenter().addObserver(
        playerObserver_, platform::kMoviePlayerPlaybackDidFinishNotification, moviePlayer_.get(),
        [weak = std::weak_ptr(selfVideoPage())](const platform::Notification& n) {
            if (auto page = weak.lock()) page->moviePlayBackDidFinish(n.userInfo);
        });
    // The info's scaling number is cast straight to the player's enum.
    moviePlayer_->setScalingMode(platform::MovieScalingMode(info_->scalingMode));
    if (hasNewMovieAPI()) {
        if (auto background = moviePlayer_->backgroundView()) background->setBackgroundColor(platform::Color::blackColor());
        // On the new API, control mode 0 gets full-screen player controls and every other mode
        // gets none. Mode 2 draws its own through the overlay. The old API takes the mode number
        // as it is.
        moviePlayer_->setControlStyle(info_->controlMode == 0 ? platform::MovieControlStyle::Fullscreen
                                                               : platform::MovieControlStyle::None);
        moviePlayer_->prepareToPlay();
    } else {
        moviePlayer_->setBackgroundColor(platform::Color::blackColor());
        moviePlayer_->setMovieControlMode(platform::MovieControlMode(info_->controlMode));
    }

    auto content = modalContentView();
    content->setBackgroundColor(platform::Color::blackColor());
    // restart calls this again, so the previous skip button, splash view and spinner are removed
    // before new ones are made.
    if (skipButton_) skipButton_->removeFromSuperview();
    skipButton_.reset();
    if (info_->doneButtonOnSplash) {
        skipButton_ = AdMobVideoPlayerOverlayView::createSkipButton(*info_);
        // Example: 320x480 bounds put the button at (265, 440, 50, 30), 5 points from the right
        // edge and 10 from the bottom.
        skipButton_->setFrame(platform::Rect(std::floor(bounds.size.width - 55), std::floor(bounds.size.height - 40), 50, 30));
        skipButton_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin | platform::ViewAutoresizing::FlexibleTopMargin);
        skipButton_->addTargetActionForControlEvents(
            selfController(), [weak = std::weak_ptr(selfVideoPage())](platform::Control&, const platform::Event*) {
                if (auto page = weak.lock()) page->skip();
            },
            platform::ControlEvent::TouchUpInside);
        content->addSubview(skipButton_);
    }
    if (logoView_) logoView_->removeFromSuperview();
    logoView_.reset();
    if (info_->splash) {
        logoView_ = std::make_shared<platform::ImageView>(info_->splash);
        platform::Size size = info_->splash->size();
        logoView_->setFrame(platform::Rect(std::floor((bounds.size.width - size.width) / 2),
                                           std::floor((bounds.size.height - size.height) / 2), size.width, size.height));
        logoView_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin | platform::ViewAutoresizing::FlexibleRightMargin |
                                       platform::ViewAutoresizing::FlexibleTopMargin | platform::ViewAutoresizing::FlexibleBottomMargin);
        // Index 0 puts the splash behind the skip button and spinner.
        content->insertSubviewAtIndex(logoView_, 0);
    }
    if (spinner_) spinner_->removeFromSuperview();
    spinner_ = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::WhiteLarge);
    platform::Size spin = spinner_->frame().size;
    spinner_->setFrame(platform::Rect(std::floor((bounds.size.width - spin.width) / 2),
                                      std::floor((bounds.size.height - spin.height) / 2), spin.width, spin.height));
    spinner_->startAnimating();
    content->addSubview(spinner_);
}

// ---- Splash and start

void AdMobVideoViewController::landingPageDidAppear() {
    AdMobModalViewController::landingPageDidAppear();
    // splashHold_ keeps the page alive while the splash timer runs, because the timer only holds
    // it weakly. startVideo or disappearing drops the hold.
    splashHold_ = selfVideoPage();
    splashTimer_ = platform::Timer::scheduled(info_->splashDuration, false, [weak = std::weak_ptr(selfVideoPage())](platform::Timer&) {
        if (auto page = weak.lock()) page->startVideo();
    });
}

void AdMobVideoViewController::landingPageDidDisappear() {
    AdMobModalViewController::landingPageDidDisappear();
    // Disappearing before the splash ends cancels the start, so the video never plays.
    if (splashTimer_) splashTimer_->invalidate();
    splashTimer_.reset();
    splashHold_.reset();
}

void AdMobVideoViewController::startVideo() {
    // Moving the hold into a local keeps the page alive through this call and releases it on
    // return.
    auto hold = std::move(splashHold_);
    splashHold_.reset();
    // If a stop came during the splash, the video is not played.
    if (stopCalled_) return;
    if (skipButton_) {
        // The skip button is disabled before its 0.3 s fade so it cannot be tapped while it fades.
        skipButton_->setUserInteractionEnabled(false);
        platform::View::beginAnimationsContext("FadeDoneButton", nullptr);
        platform::View::setAnimationDuration(kDoneButtonFadeDuration);
        skipButton_->setAlpha(0);
        platform::View::commitAnimations();
    }
    play();
}

void AdMobVideoViewController::play() {
    // There is no player when the video address was missing or could not be parsed.
    if (!moviePlayer_) return;
    // The page becomes the last player on every play, replays included.
    videoPages()->lastPlayer = selfVideoPage();
    // Kept as an int; on the old path the status bar is put back to this value once the player's
    // window is found.
    originalOrientation_ = int(platform::Application::sharedApplication()->statusBarOrientation());
    moviePlayer_->play();
    if (hasNewMovieAPI()) {
        auto content = modalContentView();
        auto playerView = moviePlayer_->view();
        playerView->setFrame(content->bounds());
        playerView->setAutoresizingMask(platform::ViewAutoresizing::FlexibleWidth | platform::ViewAutoresizing::FlexibleHeight |
                                        platform::ViewAutoresizing::FlexibleTopMargin |
                                        platform::ViewAutoresizing::FlexibleBottomMargin);
        moviePlayer_->setFullscreen(true);
        // A spinner centred on the player's background shows while the video loads.
        if (auto background = moviePlayer_->backgroundView()) {
            auto spinner = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::WhiteLarge);
            platform::Size size = spinner->frame().size;
            spinner->setFrame(platform::Rect((background->bounds().size.width - size.width) / 2,
                                             (background->bounds().size.height - size.height) / 2, size.width, size.height));
            spinner->startAnimating();
            background->addSubview(spinner);
        }
        content->addSubview(playerView);
        content->sendSubviewToBack(playerView);
        // On the new path, start is declared straight after play and the placing of the view,
        // without waiting for frames.
        moviePlayerStarted();
        return;
    }
    // The old player shows its own window: look for it on the main loop (views are main-thread only).
    windowSearchTries_ = 0;
    if (windowSearchTimer_) windowSearchTimer_->invalidate();
    windowSearchTimer_ = platform::Timer::scheduled(kWindowSearchInterval, true, [weak = std::weak_ptr(selfVideoPage())](platform::Timer&) {
        if (auto page = weak.lock()) page->searchForMovieWindow();
    });
}

void AdMobVideoViewController::searchForMovieWindow() {
    ++windowSearchTries_;
    std::shared_ptr<platform::View> found;
    auto app = platform::Application::sharedApplication();
    auto key = app->keyWindow();
    // A single window is taken to mean the player's window has not appeared yet, and nothing is
    // searched.
    if (app->windows().size() > 1 && key) found = findViewOfKind(key, kMovieWindowContentKind);
    // On the 100th try with nothing found the timer stops. moviePlayerStarted is then never
    // called, so neither the start visit nor the overlay happens.
    bool done = found || windowSearchTries_ >= kWindowSearchTries;
    if (done) {
        windowSearchTimer_->invalidate();
        windowSearchTimer_.reset();
    }
    if (found) {
        // The spinner is added only when the page draws its own controls over this window.
        if (info_->drawsOwnControls()) {
            auto spinner = std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorViewStyle::WhiteLarge);
            spinner->setCenter(platform::Point{found->bounds().size.width / 2, found->bounds().size.height / 2});
            spinner->startAnimating();
            found->addSubview(spinner);
        }
        mpWindow_ = key;
        mpContent_ = found;
        originalTransform_ = found->transform();
        originalFrame_ = found->frame();
        // If the status bar turned while the window was being searched for, it is put back to the
        // orientation saved at play.
        if (int(app->statusBarOrientation()) != originalOrientation_)
            app->setStatusBarOrientation(InterfaceOrientation(originalOrientation_));
        orientMovieWindow();
        // Orientation notifications are turned on if they are off, so the page can follow the
        // device.
        if (!platform::isGeneratingDeviceOrientationNotifications()) platform::beginGeneratingDeviceOrientationNotifications();
        moviePlayerStarted();
    }
    // A stop during the search left stopCalled_ set. Once the search ends, whether the window was
    // found or not, the page skips away.
    if (done && stopCalled_) skip();
}

// The old player's window content turns with the status bar: its remembered transform plus
// the quarter turns from portrait, its bounds the screen as that orientation sees it, about
// the screen's centre (no scaling: the turned bounds fill the screen).
void AdMobVideoViewController::orientMovieWindow() {
    if (!mpContent_) return;
    auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
    platform::Rect screen = platform::Screen::bounds();
    mpContent_->setTransform(originalTransform_.concat(platform::AffineTransform::makeRotation(angleFromPortrait(orientation))));
    mpContent_->setBounds(screenBoundsFor(orientation));
    // The centre is taken from the unturned screen. Example: on a 320x480 screen it is (160, 240)
    // in any orientation.
    mpContent_->setCenter(platform::Point{screen.size.width / 2, screen.size.height / 2});
}

void AdMobVideoViewController::moviePlayerStarted() {
    // A stop that came before start: the old player's window is hidden and the page stops instead
    // of recording a start.
    if (stopCalled_) {
        if (auto window = mpWindow()) window->setHidden(true);
        stop();
        return;
    }
    recordStart();
    auto playerView = moviePlayer_ ? moviePlayer_->view() : nullptr;
    // Everything but the player's view, meaning the splash, spinner and skip button, goes to alpha
    // 0. moveOverlayToLandingPage sets them back to 1.
    for (const auto& subview : modalContentView()->subviews())
        if (subview != playerView) subview->setAlpha(0);
    customizeMoviePlayer();
}

void AdMobVideoViewController::customizeMoviePlayer() {
    if (!info_->drawsOwnControls()) return;
    if (hasNewMovieAPI()) {
        auto playerView = moviePlayer_->view();
        // On the new path the overlay covers the player's view. On the old path it covers the
        // turned screen inside the player's window.
        overlay_ = AdMobVideoPlayerOverlayView::create(playerView->bounds(), info_, selfVideoPage());
        playerView->addSubview(overlay_);
    } else {
        if (!mpContent_) return;  // no window found: the video plays without the page's controls
        auto orientation = platform::Application::sharedApplication()->statusBarOrientation();
        overlay_ = AdMobVideoPlayerOverlayView::create(screenBoundsFor(orientation), info_, selfVideoPage());
        mpContent_->addSubview(overlay_);
    }
    showOverlay();
}

void AdMobVideoViewController::showOverlay() {
    if (!overlay_) return;
    // In landscape the overlay shows for 5 s and touches then toggle it. In portrait it stays
    // until a touch hides it.
    if (platform::isLandscape(platform::Application::sharedApplication()->statusBarOrientation())) {
        overlay_->setAlwaysShow(0);
        overlay_->showFor(kLandscapeOverlaySeconds);
    } else {
        overlay_->setAlwaysShow(1);
        overlay_->show();
    }
}

// ---- The end

void AdMobVideoViewController::moviePlayBackDidFinish(const platform::Value& userInfo) {
    moviePlayBackDidFinishCalled_ = true;
    // Errors are read only on the new API; on the old API a failed run takes the normal end.
    if (hasNewMovieAPI() && userInfo.contains(platform::kMoviePlayerPlaybackDidFinishErrorUserInfoKey)) {
        auto alert = std::make_shared<platform::AlertView>("", AdMobLocalizer::localized("This movie could not be played."),
                                                           std::weak_ptr<platform::AlertViewDelegate>(), AdMobLocalizer::localized("OK"),
                                                           std::vector<std::string>{});
        alert->show();
        // The skip runs 0.8 s later whether or not the alert was dismissed. Because finish is
        // already marked, the stop inside skip does not run endOfPlayback.
        platform::Timer::scheduled(kErrorSkipDelay, false, [weak = std::weak_ptr(selfVideoPage())](platform::Timer&) {
            if (auto page = weak.lock()) page->skip();
        });
        return;
    }
    endOfPlayback();
}

void AdMobVideoViewController::endOfPlayback() {
    // The local keeps the page alive, since giving the screen back may release the last other
    // owner.
    auto keep = selfVideoPage();
    // The run counts as complete only if no stop came first; recordStop reports "completed" from
    // this flag.
    if (!moviePlayerHadStopCalledOnIt_) movieRanUntilEnd_ = true;
    auto app = platform::Application::sharedApplication();
    // The status bar is turned back to the last orientation from the accelerometer, then hidden.
    if (lastAccelerometerBasedOrientation() != app->statusBarOrientation())
        app->setStatusBarOrientation(lastAccelerometerBasedOrientation());
    AdMobUtil::setStatusBarHiddenAnimated(true, false);
    cleanUpPlayer();

    // The page leaves at once if there is no replay button and no interaction button to show, or
    // if a stop asked to leave.
    if ((!info_->hasReplayButton() && !info_->hasInteractionButtons()) || stopCalled_) {
        giveScreenBack();
        return;
    }
    // Skipped while restart is building the next run, which brings its own overlay.
    if (!transitioningToNewVideo_) moveOverlayToLandingPage();
    // Otherwise the end state stays only until the 7.5 s give-back, unless a press or a replay set
    // keep-showing.
    if (!shouldKeepOverlayShowingAtEnd_) giveScreenBackLater();
}

void AdMobVideoViewController::cleanUpPlayer() {
    if (!moviePlayer_) return;
    // The player is taken out first, so any call that comes back in during cleanup sees no player.
    auto player = std::move(moviePlayer_);
    moviePlayer_.reset();
    if (windowSearchTimer_) windowSearchTimer_->invalidate();
    windowSearchTimer_.reset();
    platform::NotificationCenter::defaultCenter().removeObserver(playerObserver_.get());
    // On the new path the player's view is removed from the page. On the old path only the overlay
    // is taken out of the player's window.
    if (hasNewMovieAPI())
        player->view()->removeFromSuperview();
    else if (overlay_)
        overlay_->removeFromSuperview();
    player->stop();
    mpWindow_.reset();
    mpContent_.reset();
    player->setInitialPlaybackTime(-1.0);
}

void AdMobVideoViewController::moveOverlayToLandingPage() {
    auto content = modalContentView();
    if (overlay_) {
        overlay_->removeFromSuperview();
        const auto& helper = modalHelper();
        // A helper without a valid view controller means the overlay must be turned to the status
        // bar. Otherwise it loses any turn and fills the content view.
        if (helper && !helper->hasValidViewController()) {
            // The page's own window stays portrait: the overlay turns to the status bar.
            rotateFullScreenView(*overlay_, platform::Application::sharedApplication()->statusBarOrientation());
        } else {
            overlay_->setTransform(platform::AffineTransform::identity());
            overlay_->setFrame(content->bounds());
        }
        content->addSubview(overlay_);
    }
    if (logoView_) content->sendSubviewToBack(logoView_);
    if (spinner_) spinner_->stopAnimating();
    // Everything hidden at start, including the splash, goes back to full alpha for the end state.
    for (const auto& subview : content->subviews()) subview->setAlpha(1);
    if (info_->hasReplayButton()) {
        if (replayButton_) replayButton_->removeFromSuperview();
        replayButton_ = platform::Button::buttonWithType(platform::ButtonType::Custom);
        replayButton_->setBackgroundImageForState(info_->replayButtonUpState, platform::ControlState::Normal);
        replayButton_->setBackgroundImageForState(info_->replayButtonDownState, platform::ControlState::Highlighted);
        replayButton_->setTitleForState(AdMobLocalizer::localized("Replay"), platform::ControlState::Normal);
        replayButton_->setFont(platform::Font::boldSystemFontOfSize(16));
        replayButton_->setTitleColorForState(platform::Color::whiteColor(), platform::ControlState::Normal);
        replayButton_->setTitleColorForState(platform::Color::colorWithWhiteAlpha(0.5, 0.5), platform::ControlState::Highlighted);
        // The replay button is centred by the size of its up picture. Example: a 100x100 picture
        // in a 320x480 area sits at (110, 190).
        platform::Size size = info_->replayButtonUpState->size();
        platform::Size area = content->bounds().size;
        replayButton_->setFrame(platform::Rect(std::floor((area.width - size.width) / 2), std::floor((area.height - size.height) / 2),
                                               size.width, size.height));
        replayButton_->setAutoresizingMask(platform::ViewAutoresizing::FlexibleLeftMargin | platform::ViewAutoresizing::FlexibleRightMargin |
                                           platform::ViewAutoresizing::FlexibleTopMargin | platform::ViewAutoresizing::FlexibleBottomMargin);
        replayButton_->addTargetActionForControlEvents(
            selfController(), [weak = std::weak_ptr(selfVideoPage())](platform::Control&, const platform::Event*) {
                if (auto page = weak.lock()) page->restart();
            },
            platform::ControlEvent::TouchUpInside);
        content->addSubview(replayButton_);
    }
    if (overlay_) {
        // Mode 2 keeps the overlay up in the end state and ignores touches on it.
        overlay_->setAlwaysShow(2);
        overlay_->show();
    }
}

void AdMobVideoViewController::restart() {
    transitioningToNewVideo_ = true;
    // Keep-showing is set so that the next run's end does not leave by itself. The pending 7.5 s
    // leave is cancelled next.
    shouldKeepOverlayShowingAtEnd_ = true;
    cancelDelayedGiveBack();
    // The end state's controls give way to the new run's.
    if (overlay_) overlay_->removeFromSuperview();
    overlay_.reset();
    if (replayButton_) replayButton_->removeFromSuperview();
    replayButton_.reset();
    // The page is rebuilt from the content bounds and played at once, with no splash wait.
    buildPlayerAndBranding(modalContentView()->bounds());
    play();
    transitioningToNewVideo_ = false;
    // Cleared after the new run starts, so a later stop runs endOfPlayback for it.
    moviePlayBackDidFinishCalled_ = false;
}

// ---- Stopping

void AdMobVideoViewController::stop(bool leave) {
    auto keep = selfVideoPage();
    // Marks the player as stopped, so an end after this is not counted as complete.
    moviePlayerHadStopCalledOnIt_ = true;
    // leave decides whether the stop also leaves. With it set, endOfPlayback gives the screen
    // back, startVideo does not play, and the window search skips away when it ends.
    stopCalled_ = leave;
    if (moviePlayer_) {
        cleanUpPlayer();
        // The end runs only once per run: a finish notification that already ran it is not
        // repeated.
        if (!moviePlayBackDidFinishCalled_) {
            moviePlayBackDidFinishCalled_ = true;
            endOfPlayback();
        }
    } else if (leave) {
        // With no player, before play or after the end, the page leaves directly, but only when
        // asked to.
        cancelDelayedGiveBack();
        giveScreenBack();
    }
}

void AdMobVideoViewController::skip() {
    auto keep = selfVideoPage();
    // The skip button is disabled so a second tap cannot skip again.
    if (skipButton_) skipButton_->setUserInteractionEnabled(false);
    stop();
    giveScreenBack();
}

void AdMobVideoViewController::giveScreenBack() {
    // The screen is given back at most once per page, however many paths reach here.
    if (alreadyRelinquished_) return;
    alreadyRelinquished_ = true;
    cancelDelayedGiveBack();
    relinquishScreen();
}

void AdMobVideoViewController::giveScreenBackLater() {
    cancelDelayedGiveBack();
    // Any earlier timer is replaced. The weak capture makes a timer that outlives the page do
    // nothing.
    giveBackTimer_ = platform::Timer::scheduled(kInterstitialEndSeconds, false, [weak = std::weak_ptr(selfVideoPage())](platform::Timer&) {
        if (auto page = weak.lock()) page->giveScreenBack();
    });
}

void AdMobVideoViewController::cancelDelayedGiveBack() {
    if (giveBackTimer_) giveBackTimer_->invalidate();
    giveBackTimer_.reset();
}

// ---- Another page over this one

void AdMobVideoViewController::fadePageView(const std::shared_ptr<platform::View>& view, const char* animationID,
                                            double duration, double alpha) {
    if (!view) return;
    platform::View::beginAnimationsContext(animationID, nullptr);
    platform::View::setAnimationDuration(duration);
    // Without a delegate the did-stop is never sent, and the page would stay untouchable.
    platform::View::setAnimationDelegate(selfVideoPage());
    // A fade-in turns interaction back on when its animation stops. A fade-out turns it off right
    // away.
    if (alpha > 0)
        platform::View::setAnimationDidStopSelector([weak = std::weak_ptr(view)](const std::string&, bool, void*) {
            if (auto faded = weak.lock()) faded->setUserInteractionEnabled(true);
        });
    else
        view->setUserInteractionEnabled(false);
    view->setAlpha(alpha);
    platform::View::commitAnimations();
}

void AdMobVideoViewController::willTakeAwayControl() {
    // Nothing fades while no player is held.
    if (!moviePlayer_) return;
    auto window = mpWindow();
    // On the old path the player's window fades, otherwise the page's own view.
    fadePageView(window ? std::shared_ptr<platform::View>(window) : view(), "AdMobVideoViewFadeOut", kFadeOutDuration, 0);
    stopForAnotherMovie();
}

void AdMobVideoViewController::willGiveBackControl() {
    fadePageView(view(), "AdMobVideoViewFadeIn", kFadeInDuration, 1);
    // show() clears any timed end, so the overlay comes back with no time limit.
    if (overlay_) overlay_->show();
}

// ---- Page events

void AdMobVideoViewController::landingPageWillDisappear() {
    AdMobModalViewController::landingPageWillDisappear();
    // The stop is recorded with whether the video ran to its end.
    recordStop(movieRanUntilEnd_);
}

void AdMobVideoViewController::recordVisit(const std::string& page, const platform::Value& extra) {
    const auto& stats = analytics();
    if (!stats) return;
    // The visit address is the analytics host name, a slash and the page name. With no host name
    // this is just "/video", for example.
    stats->recordVisitExtraParams(stats->httpHostName().value_or("") + "/" + page, extra);
    // Posted page names are remembered; recordStop and recordButtonPress read them to avoid
    // posting twice.
    analyticsEventsPosted_.insert(page);
}

void AdMobVideoViewController::recordStart() { recordVisit("video", platform::Value()); }

void AdMobVideoViewController::recordStop(bool ranUntilEnd) {
    // If the start was posted, the stop is recorded as "done", with event "completed" only when
    // the video ran to its end. Otherwise it is recorded as "skip" with startvisit 1.
    if (analyticsEventsPosted_.count("video"))
        recordVisit("done", ranUntilEnd ? platform::Value::dictionary({{"event", "completed"}}) : platform::Value());
    else
        recordVisit("skip", platform::Value::dictionary({{"startvisit", "1"}}));
}

void AdMobVideoViewController::recordButtonPress(const std::optional<std::string>& pageName) {
    // Any press, even one without a page name, cancels the timed leave and keeps the end state
    // showing.
    cancelDelayedGiveBack();
    shouldKeepOverlayShowingAtEnd_ = true;
    // Each page name is recorded at most once per page.
    if (!pageName || analyticsEventsPosted_.count(*pageName)) return;
    bool first = !buttonsPressed_;
    buttonsPressed_ = true;
    // Only the first recorded press carries the interaction event. Example: pressing A, then B,
    // then A again records A with "interaction", B without it, and nothing for the second A.
    recordVisit(*pageName, first ? platform::Value::dictionary({{"event", "interaction"}}) : platform::Value());
}
