#include "src/ads/medialets/ads/medialets_ad_pages.h"

#include "src/ads/medialets/ads/mm_embedded_browser_controller.h"

MedialetsAdPages& MedialetsAdPages::installed() {
    // The in-ad browser is installed here rather than by a static of its own file, which
    // the linker would leave out of programs that reach the browser only through this hook.
    static MedialetsAdPages pages = [] {
        MedialetsAdPages built;
        MMEmbeddedBrowserController::installPages(built);
        return built;
    }();
    return pages;
}
