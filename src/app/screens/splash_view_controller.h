// SplashViewController: the intro video at launch. When the configuration asks for it, the
// launch shows this screen instead of the tabs; it plays the bundle's "splashBasic.m4v" full
// screen and, when the video ends, lets the launch go on (the delegate's continueLaunching,
// handed in as `videoEnded`), once.
//
//   auto splash = std::make_shared<SplashViewController>([weak] { ...->continueLaunching(); });
//   window->addSubview(splash->view());   // loading the view starts the video
//
// A bundle without the video goes on at once (on the next pass of the main run loop), so
// the launch never stops at an empty screen. Portrait only. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/device/movie_player_controller.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/view_controller.h"

class SplashViewController : public platform::ViewController {
public:
    explicit SplashViewController(std::function<void()> videoEnded);
    ~SplashViewController() override;

    const std::shared_ptr<platform::MoviePlayerController>& theMovie() const { return theMovie_; }

    void loadView() override;
    // The video ended: the launch goes on, and the screen stops listening.
    void moviePlayBackDidFinish(const platform::Notification& notification);

private:
    void goOn();

    std::shared_ptr<platform::MoviePlayerController> theMovie_;
    std::function<void()> videoEnded_;
};
