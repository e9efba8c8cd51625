/*
 * Plays the bundle's intro video over a white full-screen view, then hands control back to the
 * launch exactly once. Loading the view both builds it and starts playback, and registers a
 * playback-finished observer whose handler holds the screen weakly. That handler and the
 * missing-video path both end in goOn, the single exit. The destructor and moviePlayBackDidFinish
 * both unregister the observer, so a destroyed screen receives no notification.
 */
#include "src/app/screens/splash_view_controller.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/log.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/screen.h"

SplashViewController::SplashViewController(std::function<void()> videoEnded) : videoEnded_(std::move(videoEnded)) {}

SplashViewController::~SplashViewController() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void SplashViewController::loadView() {
    auto view = std::make_shared<platform::View>(platform::Screen::bounds());
    view->setBackgroundColor(platform::Color::whiteColor());
    setView(view);

    std::weak_ptr<platform::Responder> weak = weak_from_this();
    auto path = platform::Bundle::mainBundle()->pathForResourceOfType("splashBasic", "m4v");
    if (!path) {
        VNX_LOG("the bundle has no splashBasic.m4v; launch goes on without the intro");
        // Posted rather than called here, so the launch goes on after loadView has returned. The
        // weak capture makes this do nothing if the screen is destroyed before the run loop gets
        // to it.
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) platform::pointerCast<SplashViewController>(self)->goOn();
        });
        return;
    }
    theMovie_ = std::make_shared<platform::MoviePlayerController>(platform::URL::fileURLWithPath(*path));
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), platform::kMoviePlayerPlaybackDidFinishNotification, theMovie_.get(),
        [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) platform::pointerCast<SplashViewController>(self)->moviePlayBackDidFinish(n);
        });
    theMovie_->setBackgroundColor(platform::Color::whiteColor());
    theMovie_->setMovieControlMode(platform::MovieControlMode::Hidden);
    theMovie_->setScalingMode(platform::MovieScalingMode::AspectFill);
    // The player shows the video over the whole screen while it plays.
    theMovie_->view()->setFrame(view->bounds());
    view->addSubview(theMovie_->view());
    theMovie_->play();
}

void SplashViewController::moviePlayBackDidFinish(const platform::Notification& notification) {
    platform::NotificationCenter::defaultCenter().removeObserver(this, platform::kMoviePlayerPlaybackDidFinishNotification);
    // The finished player's view is taken off the white screen before control goes back to the
    // launch.
    if (theMovie_) theMovie_->view()->removeFromSuperview();
    goOn();
}

void SplashViewController::goOn() {
    // Moving the callback out and then nulling the member means a second goOn does nothing. The
    // explicit null is needed because a moved-from std::function is not guaranteed to be empty.
    auto ended = std::move(videoEnded_);
    videoEnded_ = nullptr;
    if (ended) ended();
}
