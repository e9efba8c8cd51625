#include "host/host_settle.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "host/screen_cover.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/url_connection.h"
#include "platform/ui/web_view.h"
#include "src/ads/admob/admob_analytics_data.h"
#include "src/ads/admob/admob_single_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/analytics/flurry_session_uploads.h"
#include "src/app/ads/ads_view_controller.h"
#include "src/app/feeds/feed_parser.h"
#include "src/app/screens/message/message_view_controller.h"
#include "src/app/screens/photos/photo_detail_view_controller.h"
#include "src/app/storage/archive_writer.h"
#include "src/http/asi_http_request.h"
#include "src/http/url_download.h"

namespace {

// An AdMob banner between a tap and the end of its click animation: it takes no touches
// until the click's reply has come and its spinner has gone.
bool adClickInProgress(const std::shared_ptr<platform::View>& window) {
    std::vector<std::shared_ptr<AdMobSingleAdView>> ads;
    collectVisible(window, ads);
    return std::any_of(ads.begin(), ads.end(), [](const auto& ad) { return !ad->isUserInteractionEnabled(); });
}

// A visible web page still on its way (a held load waits for a driver, not for time).
bool webPageLoading(const std::shared_ptr<platform::View>& view) {
    if (!view || view->isHidden()) return false;
    if (auto web = std::dynamic_pointer_cast<platform::WebView>(view); web && web->isLoading() && !web->holdsLoads())
        return true;
    for (const auto& sub : view->subviews())
        if (webPageLoading(sub)) return true;
    return false;
}

// An ad strip's page or network ad still on its way: the strip joins the screen only once
// its ad is in.
bool adPageLoading() {
    for (const auto& controller : platform::ViewController::liveViewControllers())
        if (auto strip = std::dynamic_pointer_cast<AdsViewController>(controller)) {
            if (const auto& ad = strip->customAdView(); ad && ad->isLoading() && !ad->holdsLoads()) return true;
            if (strip->adapter() && strip->adapter()->isLoadingAd()) return true;
        }
    return false;
}

// A message tab between Submit and its result (the photo's encoding, then the send).
bool messageSending() {
    for (const auto& controller : platform::ViewController::liveViewControllers())
        if (auto screen = std::dynamic_pointer_cast<MessageViewController>(controller); screen && screen->isSending())
            return true;
    return false;
}

// Every URL connection under way (an ad network's request, a page's load, the social
// network's API calls), the work queues (feed downloads and the thumbnail and photo
// downloads they start, the decoding of stored photos, HTTP requests such as form posts),
// messages being sent, archive writes, and the uploads that do not go through a URL
// connection (the analytics start-up upload, an ad's tracking pixels, an AdMob page's
// visit pings).
bool workInFlight() {
    return platform::URLConnection::loadsInFlight() != 0 || ArchiveWriter::shared().isBusy() || adPageLoading() ||
           messageSending() || FeedParser::feedQueue().operationCount() != 0 ||
           URLDownload::downloadQueue().operationCount() != 0 ||
           PhotoDetailViewController::imageDecodingQueue().operationCount() != 0 ||
           ASIHTTPRequest::sharedQueue().operationCount() != 0 || flurry_uploads::startUpUploadsInFlight() != 0 ||
           MedialetsAdViewController::trackingPixelsInFlight() != 0 || AdMobAnalyticsData::pingsInFlight() != 0;
}

}  // namespace

void settleApplication(const std::shared_ptr<platform::View>& window, const SettleWait& wait) {
    // Every wait, the passes too, is taken from the step's one bound.
    double left = kSettleLimitSeconds;
    auto run = [&](const std::function<bool()>& done) { left -= wait(done, std::max(0.0, left)); };
    auto passes = [&] {
        for (int i = 0; i < 3; ++i) left -= wait([] { return false; }, 0);
    };
    // A page that ends may start more work (a website view that closes brings its screen
    // back, and that screen's ad strip loads; an ad's reply loads its page): a few rounds
    // until both are quiet.
    for (int round = 0; round < 4 && left > 0; ++round) {
        run([&] { return !workInFlight(); });
        passes();
        run([&] { return !adClickInProgress(window); });
        if (!webPageLoading(window) && !workInFlight() && !adClickInProgress(window)) break;
        run([&] { return !webPageLoading(window); });
        passes();
    }
}

void settleApplication(const std::shared_ptr<platform::View>& window) {
    auto& loop = platform::RunLoop::main();
    settleApplication(window, [&](const std::function<bool()>& done, double seconds) {
        const auto start = std::chrono::steady_clock::now();
        loop.runUntil(done, seconds);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
}
