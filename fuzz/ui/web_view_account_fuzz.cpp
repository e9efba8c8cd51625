// Holds a page to its account: each input is a page (an HTML string on a network address, or
// a file page, by the first byte) shown in a real web view, whose scripts, timers, loads,
// frames and alerts run for some seconds of a moving manual clock. The run fails when the
// thread's CPU time exceeds what the page's account allows over that clock (what it holds,
// its refill, and one entry's budget for the work that ran past it), or when what the view
// keeps for the page (its history and alerts, the memory in use) grows past its bounds.
//   scripts/fuzz web_view_account_fuzz 600

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/support/allocated_bytes.h"
#include "fuzz/support/offline_home.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/url.h"
#include "platform/foundation/work_account.h"
#include "platform/net/url_request.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/script_limits.h"
#include "platform/ui/web_view.h"

namespace {

std::string pageFolder;

// The clock the page runs for, in steps, so its timers fire in order.
constexpr double kClockSeconds = 4;
constexpr int kSteps = 16;
// Memory a page may hold at the end beyond its own bytes: its engine heap and the tree its
// scripts may grow (32 MB each), the bodies of the frames fetched at once, and room.
constexpr std::size_t kHeldBytes = std::size_t(160) << 20;

[[noreturn]] void finding(const char* what, double a, double b) {
    std::fprintf(stderr, "web_view_account_fuzz: %s (%.3f > %.3f)\n", what, a, b);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::setUpOfflineHome("/tmp/varnex-web-view-account-fuzz-XXXXXX");
    pageFolder = platform::Sandbox::homeDirectory() + "/pages";
    std::filesystem::create_directories(pageFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static platform::testing::ManualClock clock;
    std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);
    const platform::ScriptLimits limits = platform::ScriptLimits::forPages();

    std::size_t heldBefore = __sanitizer_get_current_allocated_bytes();
    double cpuStart = platform::WorkAccount::threadCPUSeconds();
    double clockStart = platform::Clock::now();
    auto web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 460));
    if (data[0] & 1) {
        std::string path = pageFolder + "/page.html";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << page;
        web->loadRequest(platform::URLRequest(platform::URL::fileURLWithPath(path)));
    } else {
        web->loadHTMLStringBaseURL(page, platform::URL::URLWithString(std::string(fuzz_support::kClosedAddress) + "/page.html"));
    }
    for (int i = 0; i < kSteps; ++i) {
        clock.advance(kClockSeconds / kSteps);
        platform::RunLoop::main().runUntil([] { return false; }, 0);
    }
    double used = platform::WorkAccount::threadCPUSeconds() - cpuStart;
    double allowed = limits.accountSeconds + limits.accountSecondsPerSecond * (platform::Clock::now() - clockStart) +
                     limits.cpuSeconds;
    if (used > allowed) finding("main-thread CPU past the page's account", used, allowed);

    std::size_t held = __sanitizer_get_current_allocated_bytes() - std::min(heldBefore, __sanitizer_get_current_allocated_bytes());
    if (held > kHeldBytes + 8 * page.size()) finding("memory held past the page's bounds", double(held) / 1e6, double(kHeldBytes + 8 * page.size()) / 1e6);
    if (web->alerts().size() > platform::WebView::kAlertsKept) finding("alerts kept", double(web->alerts().size()), double(platform::WebView::kAlertsKept));
    if (platform::AlertView::visibleAlertViews().size() > 1)
        finding("alerts showing at once", double(platform::AlertView::visibleAlertViews().size()), 1);

    // The view goes, and the reader dismisses what it showed.
    web->stopLoading();
    web.reset();
    for (auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    return 0;
}
