/*
 * Keeps the screen size in one file-level variable, 320 by 480 until setSize changes it. The
 * application frame takes the status bar's 20 points off the side the orientation puts it on.
 */
#include "platform/ui/screen.h"

#include "platform/ui/application.h"

namespace platform {

namespace {

constexpr Size kPhoneScreen{320, 480};
Size screenSize = kPhoneScreen;

}  // namespace

Rect Screen::bounds() { return Rect(0, 0, screenSize.width, screenSize.height); }

// A zero or negative side, as setSize({}) gives, restores 320 by 480.
void Screen::setSize(Size size) { screenSize = size.width > 0 && size.height > 0 ? size : kPhoneScreen; }

Rect Screen::applicationFrame() {
    auto app = Application::sharedApplication();
    const double w = screenSize.width, h = screenSize.height;
    if (app->isStatusBarHidden()) return bounds();
    switch (app->statusBarOrientation()) {
        case InterfaceOrientation::PortraitUpsideDown: return Rect(0, 0, w, h - kStatusBarHeight);
        // On 320 by 480, LandscapeLeft gives (20, 0, 300, 480); the default portrait case gives
        // (0, 20, 320, 460).
        case InterfaceOrientation::LandscapeLeft: return Rect(kStatusBarHeight, 0, w - kStatusBarHeight, h);
        case InterfaceOrientation::LandscapeRight: return Rect(0, 0, w - kStatusBarHeight, h);
        default: return Rect(0, kStatusBarHeight, w, h - kStatusBarHeight);
    }
}

}  // namespace platform
