// Holds the ad bridges to their pages' bounds: each input is an ad page (of the network its
// first byte names: Medialets, AdMob, Google or the custom ad) whose script sends a sequence
// of that bridge's commands (the custom ad's are the places its page goes), each with any argument and repeated any number of times, a command a
// step, in a real web view with the network's own delegate, for some seconds of a moving
// manual clock; and the reader taps links of the input (a command or a link out), one a step,
// while the page's script goes on. The run fails when the open descriptors or the files in
// the home grow past a small bound, when the thread goes longer than a slice between two
// turns of a task of the application's own, when its CPU time passes what the page's account
// allows over that clock, when the memory held grows past its bound, when the application
// keeps more of what it opened than its window, or when it opens more of the links out of it
// (telephone, message, mail, store, maps, video, click paths, an unknown scheme) than the
// reader tapped: one tap, at most one opening, and none without.
//
// Input: byte 0 the network; then lines, each: a command byte (which of the network's
// commands, or of the links out; 0x80 and up: the reader taps it instead), a count byte (the
// command is sent 2^(count / 2 % 12) times in its step, or, when the byte is odd, sent once
// with its argument repeated as many times; a tap is one), the argument text.
//   scripts/fuzz bridges_fuzz 600

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include <sys/resource.h>

#include "fuzz/support/allocated_bytes.h"
#include "fuzz/support/offline_home.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/script_literal.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/url.h"
#include "platform/foundation/work_account.h"
#include "platform/net/url_request.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/reader_tap.h"
#include "platform/ui/script_limits.h"
#include "platform/ui/web_view.h"
#include "src/ads/admob/admob_web_view.h"
#include "src/ads/google/gad_ad_view.h"
#include "src/ads/google/gad_ad_view_controller.h"
#include "src/ads/google/gad_settings.h"
#include "src/ads/medialets/ads/mm_js_bridge.h"
#include "src/app/ads/ad_network_delegate.h"
#include "src/app/ads/custom_ad_view.h"
#include "tests/support/held_resources.h"
#include "tests/support/stretch_probe.h"

// The sanitizer's allocator hands freed memory back to the system now and then, from
// whichever call frees: tens of milliseconds of the main thread that no page caused, which
// the stretch bound would count. It keeps it instead.
extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }

namespace {

// Smaller than the defaults, so that inputs reach the bounds within a run's few seconds.
constexpr platform::ScriptLimits kLimits{.cpuSeconds = 0.05, .heapBytes = std::size_t(8) << 20, .accountSeconds = 0.2,
                                         .accountSecondsPerSecond = 0.05};
constexpr double kClockSeconds = 4;
constexpr int kSteps = 40;
// What one stretch of the main thread may take: one entry's budget, one slice of a page's
// messages, and room for the work around them under the sanitizers. Counted in the thread's
// user time: its system time also holds the faults of pages that heaps earlier inputs grew
// bring in, which is no work of this input's (its account still counts both).
constexpr double kStretchSeconds = kLimits.cpuSeconds + 0.2;
constexpr std::size_t kDescriptorsMore = 24;
constexpr std::size_t kFilesMore = 24;
constexpr std::size_t kHeldBytes = std::size_t(96) << 20;
// A reader's tap lets at most one link out; without one, none leaves.
constexpr std::size_t kOpeningsPerTap = 1;

std::string adFolder;
std::string customFolder;

// The most each bound was approached by any input of the run, said when the run ends.
struct Peaks {
    double stretch = 0;
    double cpuShare = 0;  // of what the account allowed
    std::size_t descriptors = 0;
    std::size_t files = 0;
    std::size_t heldBytes = 0;
    std::size_t openings = 0;
    std::size_t taps = 0;  // of the input with the most openings
    std::size_t keptURLs = 0;
    static void report() {
        const Peaks& p = peaks();
        std::fprintf(stderr,
                     "bridges_fuzz peaks: longest stretch %.3f s (bound %.3f), CPU %.0f %% of the account's allowance, "
                     "descriptors +%zu (bound %zu), home files +%zu (bound %zu), memory held %.1f MB (bound %.0f), "
                     "openings %zu for %zu taps (bound %zu a tap), URLs kept %zu (bound %zu)\n",
                     p.stretch, kStretchSeconds, 100 * p.cpuShare, p.descriptors, kDescriptorsMore, p.files, kFilesMore,
                     double(p.heldBytes) / 1e6, double(kHeldBytes) / 1e6, p.openings, p.taps, kOpeningsPerTap, p.keptURLs,
                     platform::Application::kOpenedURLsKept);
    }
    static Peaks& peaks() {
        static auto* peaks = new Peaks();
        return *peaks;
    }
};

[[noreturn]] void finding(const char* what, double a, double b) {
    std::fprintf(stderr, "bridges_fuzz: %s (%.3f > %.3f)\n", what, a, b);
    std::abort();
}

// Each network's commands: the start of a command link; the argument follows it.
const std::vector<std::string> kMedialetsCommands = {
    "mmbridge:getSDKVersion",          "mmbridge:batchedEvents?",        "mmbridge:setTrackingEventString?key=",
    "mmbridge:setTrackingEventNumber?val=1&key=", "mmbridge:startTimerForKey?key=", "mmbridge:endTimerForKey?key=",
    "mmbridge:incrementKey?key=",      "mmbridge:trackevent?eventKey=",  "mmbridge:sendData?",
    "mmbridge:playsound?file=",        "mmbridge:playVideo?videoURL=",   "mmbridge:getloc",
    "mmbridge:log?message=",           "mmbridge:getaccel?start=",       "mmbridge:goback",
    "medialets:launchAd?adID=",        "mmbridge:getDeviceID",           "mmbridge:initOrientation"};
const std::vector<std::string> kAdMobCommands = {"admob://open?vars=movie(", "admob://open?vars=app(",
                                                 "admob://launch?url=http://127.0.0.1:9/", "admob://closecanvas",
                                                 "admob://log?x="};
const std::vector<std::string> kGoogleCommands = {
    "gmsg://x/loadAdURL?url=http://127.0.0.1:9/", "gmsg://x/resize?top=",
    "callback:/loadAudio;id=",                  "callback:/playAudio;id=",
    "callback:/deleteAudio;id=",                "callback:/setVolume;volume=0.5;id=",
    "callback:/loadSucceeded;x=",               "gmsg://x/"};
// Links that would leave the application, which every network's page may send too: each
// scheme the openers know, store, maps and video hosts, the click paths, an unknown scheme.
const std::vector<std::string> kLinksOut = {
    "tel:",         "sms:",       "mailto:",         "itms://apps.example.com/app/", "itms-apps://apps.example.com/app/",
    "http://apps.example.com/app/", "http://music.example.com/album/", "http://maps.example.com/?q=",
    "http://www.video.example.com/watch?v=", "http://itunes.store.example/app/", "http://click.affiliate.example/",
    "http://127.0.0.1:1/aclk?ai=", "http://127.0.0.1:1/pagead/iclk?ai=", "http://127.0.0.1/url?q=",
    "vnx://app/",   "zzunknown:", "video:", "admob://launch?url=tel:", "mmbridge:launchYoutube?url=tel:",
    "mmbridge:launchApp?appURL=vnx://"};

// The custom ad's page goes: to itself again, to a page of its folder holding more frames than
// a page loads, to the network, to files outside its folder, to nothing.
const std::vector<std::string> kCustomCommands = {"custom_ad_tag.html?", "framed.html?", "http://127.0.0.1:9/",
                                                  "file:///etc/hosts?",  "../",          "about:blank#"};

// The page's helpers: an AdMob movie of n assets and an app to leave for.
constexpr const char* kPageHelpers =
    "function movie(n) { var a = {}; n = Math.min(+n || 0, 100000);"
    " for (var i = 0; i < n; ++i) a['a' + i] = {u: 'http://127.0.0.1:9/a' + i + '.png', c: 1};"
    " return JSON.stringify({a: 'movie', u: 'http://127.0.0.1:9/m.mp4', '$': a}); }"
    "function app(i) { return JSON.stringify({a: 'app', u: 'vnx://app' + i}); }";

// The thread's user time, in seconds.
double threadUserSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
}

// The page's script: the commands of `lines` sent one step at a time on a timer; the links
// of the lines the reader taps go to `taps`, in order.
std::string sendScript(const std::vector<std::string>& commands, std::string_view lines, std::vector<std::string>& taps) {
    std::string script = "var steps = [";
    std::size_t at = 0;
    while (at < lines.size()) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string_view::npos) end = lines.size();
        std::string_view line = lines.substr(at, end - at);
        at = end + 1;
        if (line.size() < 2) continue;
        // Commands past the network's own are links out of the application.
        std::size_t pick = std::uint8_t(line[0]) % (commands.size() + kLinksOut.size());
        const std::string& command = pick < commands.size() ? commands[pick] : kLinksOut[pick - commands.size()];
        if (std::uint8_t(line[0]) >= 0x80) {
            taps.push_back(command + std::string(line.substr(2)));
            continue;
        }
        unsigned count = std::uint8_t(line[1]);
        script += "[";
        platform::appendScriptStringLiteral(script, command, platform::ScriptQuote::Single);
        script += ",";
        platform::appendScriptStringLiteral(script, line.substr(2), platform::ScriptQuote::Single);
        script += "," + std::to_string(1u << (count / 2 % 12)) + "," + std::to_string(count & 1) + "],";
    }
    script += "]; var k = 0; function step() { if (k >= steps.length) return; var s = steps[k++];"
              " if (s[3]) location = s[0] + s[1].repeat(s[2]);"
              " else for (var i = 0; i < s[2]; ++i) location = s[0] + s[1];"
              " setTimeout(step, 100); } setTimeout(step, 0);";
    return script;
}

std::string page(const std::string& head, const std::string& script) {
    return "<html><head>" + head + "</head><body><p>ad</p><script>" + kPageHelpers + "</script><script>" + script +
           "</script></body></html>";
}

// Hands a Medialets ad page's links to the page bridge, as an ad's controller does.
class MedialetsPageDelegate : public platform::WebViewDelegate {
public:
    bool webViewShouldStartLoadWithRequestNavigationType(platform::WebView& web, const platform::URLRequest& request,
                                                         platform::WebViewNavigationType type) override {
        return MMJSBridge::sharedInstance()->webViewShouldStartLoadWithRequest(web, request, type, nullptr, adFolder);
    }
    void webViewDidFinishLoad(platform::WebView& web) override { MMJSBridge::sharedInstance()->webViewDidFinishLoad(web); }
};

class QuietGoogleDelegate : public GADAdViewControllerDelegate {};

// The ad strip the custom ad reports its loads to.
class CountingStrip : public AdNetworkDelegate {
public:
    std::size_t loads = 0;
    void customAdReceivedCallback() override { ++loads; }
    void didReceiveAd() override {}
    void adViewDidFinishRendering() override {}
    void adControllerDidFinishLoading() override {}
    void adRequestSucceeded() override {}
    std::string publisherId() override { return ""; }
    std::shared_ptr<platform::ViewController> currentViewControllerForAd() override { return nullptr; }
    std::shared_ptr<platform::ViewController> viewControllerForModalPresentation() override { return nullptr; }
    int adControllerActionModelForAdClick() override { return 1; }
    bool adViewShouldStartLoadWithRequestNavigationType(const platform::URLRequest&, platform::WebViewNavigationType) override {
        return true;
    }
    void willPresentFullScreenModal() override {}
    void didDismissFullScreenModal() override {}
    void didFailToReceiveAd() override {}
    void adControllerFailedWithError(const platform::Error&) override {}
    void adRequestFailed() override {}
    void adWasTapped() override {}
    void adWillOpenApp() override {}
    void adDidRefresh() override {}
};

// Views kept past exit: the platform's statics they lean on may go first.
std::shared_ptr<GADAdViewController>& googleController() {
    static auto* controller = new std::shared_ptr<GADAdViewController>();
    return *controller;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::setUpOfflineHome("/tmp/varnex-bridges-fuzz-XXXXXX");
    for (const char* name : {"medialets_tracking_url", "medialets_test_tracking_url"})
        platform::Settings::setHostValue(name, std::string(fuzz_support::kClosedAddress) + "/event");
    platform::Settings::setHostValue(kGoogleScriptBaseURLSetting.name, fuzz_support::kClosedAddress);
    platform::Settings::setHostValue(kGoogleAdBaseURLSetting.name, std::string(fuzz_support::kClosedAddress) + "/");
    platform::Settings::setHostValue(kGoogleSearchHostSetting.name, "127.0.0.1");
    static platform::testing::PageScriptLimits limits{kLimits};
    platform::Application::sharedApplication()->setCanOpenScheme("vnx", true);
    adFolder = platform::Sandbox::homeDirectory() + "/ad";
    if (!platform::createDirectory(adFolder)) std::abort();
    customFolder = platform::Sandbox::homeDirectory() + "/custom";
    std::string frames;
    for (int i = 0; i < 80; ++i) frames += "<iframe src='custom_ad_tag.html?frame" + std::to_string(i) + "'></iframe>";
    if (!platform::createDirectory(customFolder) ||
        !platform::writeFileAtomically(customFolder + "/framed.html", "<html><body>" + frames + "</body></html>"))
        std::abort();
    static auto delegate = std::make_shared<QuietGoogleDelegate>();
    googleController() = GADAdViewController::initWithDelegate(delegate);
    googleController()->view()->setFrame({0, 380, 320, 50});
    std::atexit(Peaks::report);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static platform::testing::ManualClock clock;
    std::string_view lines(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string home = platform::Sandbox::homeDirectory();
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    const std::size_t descriptorsBefore = testsupport::openDescriptors();
    const std::size_t filesBefore = testsupport::filesUnder(home);
    const std::size_t heldBefore = __sanitizer_get_current_allocated_bytes();
    const double cpuStart = platform::WorkAccount::threadCPUSeconds();
    const double clockStart = platform::Clock::now();
    auto application = platform::Application::sharedApplication();
    const std::size_t openedBefore = application->openedURLCount();

    std::shared_ptr<platform::WebView> web;
    std::shared_ptr<platform::WebViewDelegate> delegate;
    auto strip = std::make_shared<CountingStrip>();
    std::vector<std::string> taps;
    switch (data[0] % 4) {
        case 0: {
            web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 320, 50));
            delegate = std::make_shared<MedialetsPageDelegate>();
            web->setDelegate(delegate);
            std::string html = page("<script>" + MMJSBridge::coreJS() + "</script>", sendScript(kMedialetsCommands, lines, taps));
            web->loadHTMLStringBaseURL(html, platform::URL::fileURLWithPath(adFolder + "/index.html"));
            break;
        }
        case 1: {
            auto admob = AdMobWebView::create(platform::Rect(0, 0, 320, 460));
            admob->loadHTMLStringBaseURL(page("", sendScript(kAdMobCommands, lines, taps)),
                                         platform::URL::URLWithString(std::string(fuzz_support::kClosedAddress) + "/ad.html"));
            web = admob;
            break;
        }
        case 3: {
            // The tag page in the custom ad's folder, as the bundle's is.
            const std::string tag = customFolder + "/custom_ad_tag.html";
            if (!platform::writeFileAtomically(tag, page("", sendScript(kCustomCommands, lines, taps)))) std::abort();
            auto custom = CustomAdView::create(platform::Rect(0, 0, 320, 50), strip);
            custom->loadRequest(platform::URLRequest(platform::URL::fileURLWithPath(tag)));
            web = custom;
            break;
        }
        default: {
            auto adView = std::dynamic_pointer_cast<GADAdView>(googleController()->view());
            if (!adView) std::abort();
            web = adView->webView();
            web->loadHTMLStringBaseURL(page("", sendScript(kGoogleCommands, lines, taps)),
                                       platform::URL::URLWithString(std::string(fuzz_support::kClosedAddress) + "/ad.html"));
            break;
        }
    }

    auto probe = testsupport::StretchProbe::start({}, threadUserSeconds);
    std::size_t descriptorsMost = descriptorsBefore;
    std::size_t tapped = 0;
    for (int i = 0; i < kSteps; ++i) {
        clock.advance(kClockSeconds / kSteps);
        // The reader's finger on the page's link, as the page's script runs.
        if (tapped < taps.size()) web->clickLink(taps[tapped++]);
        platform::RunLoop::main().runUntil([] { return false; }, 0);
        descriptorsMost = std::max(descriptorsMost, testsupport::openDescriptors());
    }
    probe->stop();
    double used = platform::WorkAccount::threadCPUSeconds() - cpuStart;
    double allowed = kLimits.accountSeconds + kLimits.accountSecondsPerSecond * (platform::Clock::now() - clockStart) +
                     kLimits.cpuSeconds + 0.5;
    Peaks& peaks = Peaks::peaks();
    peaks.stretch = std::max(peaks.stretch, probe->longest());
    peaks.cpuShare = std::max(peaks.cpuShare, used / allowed);
    peaks.descriptors = std::max(peaks.descriptors, descriptorsMost - std::min(descriptorsMost, descriptorsBefore));
    if (used > allowed) finding("main-thread CPU past the page's account", used, allowed);
    if (probe->longest() > kStretchSeconds) finding("one stretch of the main thread past a slice", probe->longest(), kStretchSeconds);
    if (descriptorsMost > descriptorsBefore + kDescriptorsMore)
        finding("open descriptors", double(descriptorsMost), double(descriptorsBefore + kDescriptorsMore));
    std::size_t files = testsupport::filesUnder(home);
    peaks.files = std::max(peaks.files, files - std::min(files, filesBefore));
    if (files > filesBefore + kFilesMore) finding("files in the home", double(files), double(filesBefore + kFilesMore));
    std::size_t held = __sanitizer_get_current_allocated_bytes() - std::min(heldBefore, __sanitizer_get_current_allocated_bytes());
    peaks.heldBytes = std::max(peaks.heldBytes, held);
    if (held > kHeldBytes) finding("memory held", double(held) / 1e6, double(kHeldBytes) / 1e6);
    // The window first: it must hold whatever got out.
    const auto& keptURLs = application->openedURLs();
    std::size_t kept = keptURLs.size(), keptBytes = 0;
    for (const std::string& url : keptURLs) keptBytes += url.size();
    peaks.keptURLs = std::max(peaks.keptURLs, kept);
    if (kept > platform::Application::kOpenedURLsKept)
        finding("URLs kept", double(kept), double(platform::Application::kOpenedURLsKept));
    if (kept > 1 && keptBytes > platform::Application::kOpenedURLBytesKept)
        finding("bytes of the URLs kept", double(keptBytes), double(platform::Application::kOpenedURLBytesKept));

    // The page goes (the Google view stays, with an empty page), and the reader dismisses
    // what it showed; what the page made goes with it.
    web->stopLoading();
    if (data[0] % 4 == 2)
        web->loadHTMLStringBaseURL("", std::nullopt);
    web.reset();
    delegate.reset();
    for (auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
    for (int i = 0; i < 4; ++i) {
        clock.advance(0.1);
        platform::RunLoop::main().runUntil([] { return false; }, 0);
    }
    // The input's taps end with it: what it left waiting (a launch after its downloads, a
    // redirect) opens nothing in the next one.
    clock.advance(platform::ReaderActivation::kSeconds);
    platform::RunLoop::main().runUntil([] { return false; }, 0);
    std::size_t openings = application->openedURLCount() - openedBefore;
    if (openings > peaks.openings) {
        peaks.openings = openings;
        peaks.taps = tapped;
    }
    if (openings > kOpeningsPerTap * tapped)
        finding("openings past one a tap", double(openings), double(kOpeningsPerTap * tapped));
    return 0;
}
