// AdMobOpener: the video page's image assets, fetched before the page shows.
#include <cmath>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/image.h"
#include "src/ads/admob/admob_image_cache.h"
#include "src/ads/admob/admob_opener.h"
#include "src/ads/admob/admob_url_download.h"

namespace {

// Assets may come from any cache on the way.
constexpr unsigned kUseProtocolCachePolicy = 0;

// Each cap is half the side minus one, truncated toward zero: a 40×20 image gets caps 19 and 9,
// and a 1-point side gives trunc(-0.5) = 0.
std::shared_ptr<platform::Image> stretchedAtItsMiddle(const std::shared_ptr<platform::Image>& image) {
    platform::Size size = image->size();
    return image->stretchableImageWithLeftCapWidthTopCapHeight(int(std::trunc(size.width * 0.5 - 1.0)),
                                                               int(std::trunc(size.height * 0.5 - 1.0)));
}

}  // namespace

// Sets startingAssetDownloads_ for the whole loop, so a download that ends inside it cannot show
// the page while later entries are still being added.
void AdMobOpener::loadVideoPlayer() {
    // A download that fails at once (an unusable URL) reports before the next one starts:
    // the page waits for the whole list.
    startingAssetDownloads_ = true;
    // Counts only this call's refusals, for the log line below.
    assetsLeftOut_ = 0;
    // Each "$" entry is keyed by its asset name; "c" and "s" act by their presence alone, and
    // their values are never read.
    if (const auto* entries = openParameters_["$"].dictionaryIf()) {
        for (const auto& [name, entry] : *entries) {
            const platform::ValueString* url = entry["u"].stringIf();
            addImageDownloadWithIdentifierCacheResultMakeImageStretchable(url ? std::optional(*url) : std::nullopt, name,
                                                                          entry.contains("c"), entry.contains("s"));
        }
    }
    startingAssetDownloads_ = false;
    if (assetsLeftOut_ > 0) platform::log("<AdMob> Left out %d images of the movie: too many downloads", assetsLeftOut_);
    // No download was counted (every asset was cached, had no URL, or there were no entries), so
    // the page is posted to the next run-loop turn; the closure holds the opener until then.
    if (!loadingAssets_) {
        platform::RunLoop::main().post([self = shared_from_this()] { self->displayVideoPlayer(); });
    } else if (assetsAwaited_ == 0) {
        loadingAssets_ = false;
        displayVideoPlayer();
    }
}

// Chosen once and then kept for the opener's life: the current page's holdings if there is one,
// else a fresh set owned by this opener.
const std::shared_ptr<platform::PageHoldings>& AdMobOpener::assetHoldings() {
    if (!assetHoldings_) assetHoldings_ = platform::PageHoldings::current();
    if (!assetHoldings_) assetHoldings_ = std::make_shared<platform::PageHoldings>();
    return assetHoldings_;
}

void AdMobOpener::addImageDownloadWithIdentifierCacheResultMakeImageStretchable(const std::optional<std::string>& url,
                                                                                const std::string& identifier,
                                                                                bool cacheResult, bool stretchable) {
    if (!url) return;
    auto cache = AdMobImageCache::sharedCache();
    // If the cache claims the name but the fetch gives no image, the asset falls through to a
    // download.
    if (cacheResult && cache->imageIsInCache(identifier)) {
        if (auto cached = cache->fetchImageNamed(identifier)) {
            assets_[identifier] = stretchable ? stretchedAtItsMiddle(cached) : cached;
            return;
        }
    }
    // The download's user info is the only place the "c" and "s" wishes survive until
    // assetDownloadDidFinish.
    platform::Value userInfo;
    if (cacheResult || stretchable) {
        userInfo = platform::Value::dictionary();
        if (cacheResult) userInfo.set("c", "1");
        if (stretchable) userInfo.set("s", "1");
    }
    // Counted before it may start: one that fails at once ends inside startDownload.
    loadingAssets_ = true;
    ++assetsAwaited_;
    std::weak_ptr<AdMobOpener> weak = weak_from_this();
    // The start callback may run now or later, when the holdings free a slot; both callbacks hold
    // the opener weakly, so a gone opener starts and stops nothing. A false return means the
    // bounds refused the download.
    bool taken = assetHoldings()->startDownload(
        [weak, url = *url, identifier, userInfo](std::shared_ptr<platform::PageHoldings::Holding> held) {
            if (auto self = weak.lock())
                self->addDownload(url, identifier, std::nullopt, std::nullopt, kUseProtocolCachePolicy, userInfo,
                                  std::move(held));
        },
        [weak] {
            if (auto self = weak.lock()) self->stopDownloads();
        });
    // A refused download is taken back out of the wait count, so the page does not wait for it.
    if (!taken) {
        --assetsAwaited_;
        ++assetsLeftOut_;
    }
}

// Decrements first; data that does not decode as an image leaves that asset out but still counts
// as finished.
void AdMobOpener::assetDownloadDidFinish(AdMobURLDownload& download) {
    --assetsAwaited_;
    std::string identifier = download.identifier().value_or("");
    if (auto image = platform::Image::imageWithData(download.data())) {
        platform::Value userInfo = download.userInfo();
        // The cache keeps what the page asked for up to the page's count of files.
        if (userInfo.contains("c") && assetHoldings()->holdLasting(platform::PageHoldings::Kind::File))
            AdMobImageCache::sharedCache()->storeImageWithName(image, identifier);
        // Stretching comes after storing, so the cache keeps the plain image, which is stretched
        // again when it is read back from the cache.
        if (userInfo.contains("s")) image = stretchedAtItsMiddle(image);
        assets_[identifier] = image;
    }
    // The last finish outside the starting loop is the one that shows the page.
    if (assetsAwaited_ == 0 && !startingAssetDownloads_) {
        loadingAssets_ = false;
        displayVideoPlayer();
    }
}
