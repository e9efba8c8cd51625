#include "src/ads/medialets/ads/medialets_built_in_controllers.h"

#include "src/ads/medialets/ads/mm_image_ad_view_controller.h"

void registerMedialetsBuiltInControllers() {
    static const bool registered = [] {
        MedialetsAdViewController::registerAdViewControllerClass<MMImageAdViewController>(
            MMImageAdViewController::kClassName);
        return true;
    }();
    (void)registered;
}
