#include "platform/ui/screen.h"

#include "platform/ui/application.h"

namespace platform {

Rect Screen::applicationFrame() {
    auto app = Application::sharedApplication();
    if (app->isStatusBarHidden()) return bounds();
    switch (app->statusBarOrientation()) {
        case InterfaceOrientation::PortraitUpsideDown: return Rect(0, 0, 320, 480 - kStatusBarHeight);
        case InterfaceOrientation::LandscapeLeft: return Rect(kStatusBarHeight, 0, 320 - kStatusBarHeight, 480);
        case InterfaceOrientation::LandscapeRight: return Rect(0, 0, 320 - kStatusBarHeight, 480);
        default: return Rect(0, kStatusBarHeight, 320, 480 - kStatusBarHeight);
    }
}

}  // namespace platform
