#include "src/ads/medialets/ads/medialets_ad_pages.h"

MedialetsAdPages& MedialetsAdPages::installed() {
    static MedialetsAdPages pages;
    return pages;
}
