/*
 * Reads what the screens need from the running application and its configuration plist: the
 * application's delegate, the top of the navigation bar, colours and modules. Each call reads its
 * inputs at that moment and keeps nothing between calls.
 */
#include "src/app/screens/screen_context.h"

#include <string>

#include "platform/ui/application.h"
#include "src/app/launch/varnex_app_delegate.h"

// The dynamic cast gives null when there is no delegate or when it is of another type.
std::shared_ptr<varnexAppDelegate> currentAppDelegate() {
    return std::dynamic_pointer_cast<varnexAppDelegate>(platform::Application::sharedApplication()->delegate());
}

double shownNavigationBarTop() {
    auto delegate = currentAppDelegate();
    // With no delegate, the bar's top is 20, as if the status bar were shown.
    return delegate && delegate->adDidHideStatusBar() ? 0.0 : 20.0;
}

platform::Color configurationColor(const platform::Value& plist, const char* prefix) {
    const platform::Value& config = plist["configuration"];
    std::string p(prefix);
    // Each channel is divided by 255: red 255, green 128 and blue 0 give 1.0, about 0.502 and 0.
    return platform::Color::colorWithRedGreenBlueAlpha(config[p + "red"].floatValue() / 255.0,
                                                       config[p + "green"].floatValue() / 255.0,
                                                       config[p + "blue"].floatValue() / 255.0, 1.0);
}

const platform::Value* moduleAt(const platform::Value& plist, std::size_t index) {
    const platform::Value& modules = plist["modules"];
    // Returns null when the value is not an array or the index is past its end.
    if (!modules.isArray() || index >= modules.count()) return nullptr;
    return &modules[index];
}
