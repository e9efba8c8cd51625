#include "src/ads/admob/admob_landing_pages.h"

#include "platform/ui/view_controller.h"

bool AdMobModalHelper::isValidViewController(const std::shared_ptr<platform::ViewController>& controller) {
    return controller != nullptr;
}

const std::vector<std::string>& AdMobBrowserController::browserIcons() {
    static const std::vector<std::string> icons{"back", "back_disable", "forward", "forward_disable"};
    return icons;
}

int AdMobVideoViewController::audioRoute() { return 0; }
