#include "src/ads/admob/admob_landing_pages.h"

const std::vector<std::string>& AdMobBrowserController::browserIcons() {
    static const std::vector<std::string> icons{"back", "back_disable", "forward", "forward_disable"};
    return icons;
}

int AdMobVideoViewController::audioRoute() { return 0; }
