#include "src/app/launch_services.h"

#include "src/app/screens/splash_view_controller.h"

LaunchServices LaunchServices::standard() {
    // Not wired yet: the install ping and push registration, the analytics session and the
    // location service each arrive with their own part.
    LaunchServices services;
    services.makeSplashViewController = [](std::function<void()> videoEnded) -> std::shared_ptr<platform::ViewController> {
        return std::make_shared<SplashViewController>(std::move(videoEnded));
    };
    return services;
}
