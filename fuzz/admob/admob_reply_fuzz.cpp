// Fuzzes the ad server's replies as the AdMob ad reads them: arbitrary bytes as the ad
// reply of a banner ("bar"), full-screen or sized-view ad, or as the reply to a click. The
// first byte picks the road; the rest is the body. The ad's downloads (images, clicks) are
// made but never started and the impression pixels never fired; a flex ad's images (which
// its own views fetch) go to a proxy on a closed local port, so no request leaves the
// process. Checked besides "no crash": a reply leaves the request either ended (ready or
// failed) or waiting for the downloads it made or for its flex ad.
//   cmake --preset fuzz && cmake --build --preset fuzz --target admob_reply_fuzz
//   build/fuzz/fuzz/admob/admob_reply_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz/admob/admob_fuzz_setup.h"
#include "platform/foundation/run_loop.h"
#include "src/ads/admob/admob_ad.h"
#include "src/ads/admob/admob_servers.h"

namespace {

// An ad whose downloads stay in its books but never go out.
class OfflineAd : public AdMobAd {
public:
    explicit OfflineAd(int format) : AdMobAd(format) {}
    using AdMobAd::setState;

protected:
    void startDownload(AdMobURLDownload&, const std::string&, std::optional<platform::Data>,
                       std::optional<std::string>) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    admob_fuzz::setUpOfflineHome("/tmp/varnex-admob-reply-fuzz-XXXXXX");
    return 0;
}

namespace {

void readReply(const std::uint8_t* data, std::size_t size) {
    platform::Data body(data + 1, data + size);
    int road = data[0] % 4;
    auto ad = std::make_shared<OfflineAd>(road == 3 ? kAdMobFormatBar : road);
    ad->setSize({320, 48});
    if (road == 3) {
        // A text ad waiting for its click reply.
        ad->loadAdWithData(platform::dataFromString(
            R"({"text":"t","6":"url","204":"/i.png","jsonp_url":"http://127.0.0.1:1/click/c"})"));
        ad->setState(AdMobAd::kClicking);
        ad->performClickWithData(body);
        if (ad->state() != AdMobAd::kReady) std::abort();
        return;
    }
    ad->setState(AdMobAd::kRequesting);
    ad->loadAdWithData(body);
    int state = ad->state();
    bool waiting = (state == AdMobAd::kLoadingImages && ad->activeDownloadCount() > 0) ||
                   (state == AdMobAd::kBuildingFlexAd && ad->flexAd());
    if (state != AdMobAd::kReady && state != AdMobAd::kFailed && !waiting) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    readReply(data, size);
    // What the reply posted runs now, as the app's run loop would run it. Left queued, the
    // first step of every flex web page's load stayed there, and its weak reference kept
    // the page's view allocated (one block with its count) long after the ad was gone.
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    return 0;
}
