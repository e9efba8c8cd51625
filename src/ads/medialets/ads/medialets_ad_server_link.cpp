/*
 * Keeps one replaceable link per process in a Singletons entry that starts with a default link.
 * The default stores impressions in the shared ad cache database and does nothing when asked for a
 * close button. install swaps in another link, or restores the default when given null.
 */
#include "src/ads/medialets/ads/medialets_ad_server_link.h"

#include "platform/foundation/singletons.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"

namespace {

struct InstalledLink {
    std::shared_ptr<MedialetsAdServerLink> link = std::make_shared<MedialetsAdServerLink>();
};

std::shared_ptr<InstalledLink> installed() {
    return platform::Singletons::instance<InstalledLink>([] { return std::make_shared<InstalledLink>(); });
}

}  // namespace

bool MedialetsAdServerLink::saveImpressionDataForAd(const MMCachedAd& ad) {
    return MMCachedAdDatabase::sharedInstance()->saveImpressionDataForAd(ad);
}

void MedialetsAdServerLink::verfiyThenDownloadCloseButtonByName(const std::string&) {}

std::shared_ptr<MedialetsAdServerLink> MedialetsAdServerLink::current() { return installed()->link; }

void MedialetsAdServerLink::install(std::shared_ptr<MedialetsAdServerLink> link) {
    installed()->link = link ? std::move(link) : std::make_shared<MedialetsAdServerLink>();
}
