#include "src/ads/medialets/ads/medialets_ad_pages.h"

#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_embedded_browser_controller.h"

MedialetsAdPages& MedialetsAdPages::installed() {
    // The in-ad browser and the video road are installed here rather than by statics of their
    // own files, which the linker would leave out of programs that reach them only through
    // these hooks.
    static MedialetsAdPages pages = [] {
        MedialetsAdPages built;
        MMEmbeddedBrowserController::installPages(built);
        built.createAndPlayVideo = [](MedialetsAdViewController& controller, const std::string& url) {
            controller.playEmbeddedVideo(url);
        };
        return built;
    }();
    return pages;
}
