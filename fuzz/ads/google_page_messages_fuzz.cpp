// What an ad page and an ad server hand the Google ad library as text: "gmsg" message URLs
// (name and user info, and the script that answers a native event with them), dispatched
// into a live ad view as the page's own messages are ("resize" with any numbers,
// "loadAdURL" with any address, any other name), and the "Last-Modified" dates of cached
// files. The first byte picks the reader. Every frame a message leaves must be finite.
//
// No input can send traffic anywhere: the library's hosts and the system proxies are a
// closed port on 127.0.0.1.
//   cmake --preset fuzz && cmake --build --preset fuzz --target google_page_messages_fuzz
//   scripts/fuzz google_page_messages_fuzz 60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/offline_home.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/url.h"
#include "src/ads/google/gad_ad_view.h"
#include "src/ads/google/gad_ad_view_controller.h"
#include "src/ads/google/gad_cached_file.h"
#include "src/ads/google/gad_notification_center.h"
#include "src/ads/google/gad_settings.h"

namespace {

class QuietDelegate : public GADAdViewControllerDelegate {};

// The ad view every input speaks to. It is never destroyed: at exit the platform's own
// statics (the controllers' registry) may be gone before it.
std::shared_ptr<GADAdViewController>& adController() {
    static auto* controller = new std::shared_ptr<GADAdViewController>();
    return *controller;
}

bool isFinite(const platform::Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::setUpOfflineHome("/tmp/varnex-google-fuzz-XXXXXX");
    platform::Settings::setHostValue(kGoogleScriptBaseURLSetting.name, fuzz_support::kClosedAddress);
    platform::Settings::setHostValue(kGoogleAdBaseURLSetting.name, std::string(fuzz_support::kClosedAddress) + "/");
    platform::Settings::setHostValue(kGoogleSearchHostSetting.name, "127.0.0.1");
    static auto delegate = std::make_shared<QuietDelegate>();
    adController() = GADAdViewController::initWithDelegate(delegate);
    adController()->view()->setFrame({0, 380, 320, 50});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        (void)GADCachedFile::dateFromLastModified(text);
        return 0;
    }
    auto url = platform::URL::URLWithString("gmsg://x/" + text);
    if (!url) return 0;
    std::string name = GADNotificationCenter::notificationNameFromURL(*url);
    platform::Value info = GADNotificationCenter::userInfoFromURL(*url);
    (void)GADNotificationCenter::jsNotificationScript(name, info);

    GADNotificationCenter::postNotificationFromURLObject(*url, adController());
    auto adView = std::dynamic_pointer_cast<GADAdView>(adController()->view());
    if (!adView || !isFinite(adView->frame()) || !isFinite(adView->webView()->frame())) __builtin_trap();
    platform::RunLoop::main().runFor(0);
    // Every input starts from the ad in its place.
    GADNotificationCenter::postNotificationFromURLObject(*platform::URL::URLWithString("gmsg://x/resize"), adController());
    return 0;
}
