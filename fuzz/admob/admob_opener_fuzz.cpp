// Fuzzes the click descriptions an ad's pages hand the AdMob opener: arbitrary bytes as the
// JSON text of initWithJSON, then `open`. The application's URL table records what would be
// opened, and a phone call's alert is answered with "Call". Tracking and affiliate requests
// name any host, so every HTTP request is sent to a proxy on a closed local port: no request
// leaves the process, and each input's downloads fail at once and are run to their end, so
// none outlives its input. Checked besides "no crash": an opener without a target opens
// nothing.
//   cmake --preset fuzz && cmake --build --preset fuzz --target admob_opener_fuzz
//   build/fuzz/fuzz/admob/admob_opener_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/admob/admob_fuzz_setup.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "src/ads/admob/admob_opener.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    admob_fuzz::setUpOfflineHome("/tmp/varnex-admob-opener-fuzz-XXXXXX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto application = platform::Application::sharedApplication();
    std::size_t openedBefore = application->openedURLs().size();
    auto opener = AdMobOpener::initWithJSONPublisherDelegate(platform::Data(data, data + size), {});
    bool hasTarget = !opener->urlArray().empty();
    opener->open();
    (void)opener->description();
    // A phone call's alert: the user taps "Call", which starts the call (and dismisses it).
    for (const auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(alert->numberOfButtons() - 1);
    platform::RunLoop::main().runUntil([] { return AdMobOpener::activeDownloadCount() == 0; }, 30);
    if (!hasTarget && application->openedURLs().size() != openedBefore) std::abort();
    return 0;
}
