/*
 * Makes the built-in ad controllers known by class name, installs the modal expansion hook on
 * MedialetsAdPages and registers the HTML controller. The work sits in a function-local static
 * initialiser, so it runs on the first call only and concurrent first calls wait for it, as C++
 * guarantees for static initialisation.
 */
#include "src/ads/medialets/ads/medialets_built_in_controllers.h"

#include "src/ads/medialets/ads/mm_animated_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_html_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_image_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_kb_view_ad_controller.h"
#include "src/ads/medialets/ads/mm_modal_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_movie_ad_view_controller.h"
#include "src/ads/medialets/ads/medialets_ad_pages.h"

void registerMedialetsBuiltInControllers() {
    static const bool registered = [] {
        MedialetsAdViewController::registerAdViewControllerClass<MMImageAdViewController>(
            MMImageAdViewController::kClassName);
        MedialetsAdViewController::registerAdViewControllerClass<MMAnimatedAdViewController>(
            MMAnimatedAdViewController::kClassName);
        MedialetsAdViewController::registerAdViewControllerClass<MMKBViewAdController>(MMKBViewAdController::kClassName);
        MedialetsAdViewController::registerAdViewControllerClass<MMMovieAdViewController>(
            MMMovieAdViewController::kClassName);
        // Every later expansion of a modal ad through MedialetsAdPages goes to
        // MMModalAdViewController.
        MedialetsAdPages::installed().expandModalAd = [](MedialetsAdViewController& controller) {
            return MMModalAdViewController::expandForController(controller);
        };
        MMHTMLAdViewController::registerClass();
        return true;
    }();
    (void)registered;
}
