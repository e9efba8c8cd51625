#include "src/app/launch_services.h"

#include "src/app/screens/splash_view_controller.h"
#include "src/app/services/location.h"

LaunchServices LaunchServices::standard() {
    // Not wired yet: the install ping and push registration and the analytics session each
    // arrive with their own part.
    LaunchServices services;
    services.startLocationService = [] { Location::sharedInstance()->start(); };
    services.makeSplashViewController = [](std::function<void()> videoEnded) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<SplashViewController>(std::move(videoEnded));
    };
    return services;
}
