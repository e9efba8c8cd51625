// What an ad page hands the page bridge as text: "mmbridge:" links (method and arguments),
// the file names it asks for, the links it follows and the batches of events it queues.
// The first byte picks the reader. The invariants: a name never leads out of the ad's
// folder; no link decision lets a file URL outside the ad load, whatever the navigation
// type; a batch dispatches exactly as many events as it names, up to the bound of a message's
// steps (counted by its content events, which no log allowance cuts short).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/support/offline_home.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/url_request.h"
#include "platform/ui/page_message_gate.h"
#include "platform/ui/script_limits.h"
#include "src/ads/medialets/ads/mm_folder_path.h"
#include "src/ads/medialets/ads/mm_js_bridge.h"

namespace {

std::string adFolder;
// Kept past exit: the platform's statics it leans on may go first.
std::shared_ptr<platform::WebView>& adPage = *new std::shared_ptr<platform::WebView>;

bool isFileScheme(const platform::URL& url) {
    return platform::equalsIgnoringCase(url.scheme().value_or("").substr(0, 3), "fil");
}

// The page's content events ("sendData" calls) as the bridge hands them on: counted here,
// where no allowance cuts them short as the page's log is cut.
class ContentEvents : public MMJSBridgeDelegate {
public:
    void saveContentEventWithDictionary(const platform::Value&) override { ++saved; }
    std::size_t saved = 0;
};
std::shared_ptr<ContentEvents>& contentEvents = *new std::shared_ptr<ContentEvents>;

// A fresh page of the ad, on an account of its own.
void showAdPage() {
    adPage->loadHTMLStringBaseURL("<p>ad</p>", platform::URL::fileURLWithPath(adFolder + "/index.html"));
    platform::RunLoop::current().runUntil([] { return !adPage->isLoading(); }, 10);
}

}  // namespace

// The bridge logs what it refuses, and its log level is read from the user defaults, which
// live in a home of their own; links that leave for other apps or the analytics reach no
// network from it. The ad's page is a file of a real ad folder in that home.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::setUpOfflineHome("/tmp/varnex-bridge-fuzz-XXXXXX");
    for (const char* name : {"medialets_tracking_url", "medialets_test_tracking_url"})
        platform::Settings::setHostValue(name, std::string(fuzz_support::kClosedAddress) + "/event");
    platform::UserDefaults::standardUserDefaults()->setObjectForKey("VERBOSE", "MMLogLevel");
    // The page's calls are charged to its account: it lasts the whole run.
    static platform::testing::PageScriptLimits roomy({.cpuSeconds = 1e6, .accountSeconds = 1e9});
    adFolder = platform::Sandbox::homeDirectory() + "/ad";
    if (!platform::createDirectory(adFolder)) std::abort();
    contentEvents = std::make_shared<ContentEvents>();
    MMJSBridge::sharedInstance()->setDelegate(contentEvents);
    adPage = std::make_shared<platform::WebView>(platform::Rect{0, 0, 320, 50});
    showAdPage();
    if (!MMJSBridge::pageBelongsToAd(*adPage, adFolder)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            // A name the page gives never leads out of the folder.
            auto path = fileInsideFolder("/nonexistent-ad-folder/ad", text);
            if (path) {
                if (path->rfind("/nonexistent-ad-folder/ad/", 0) != 0) __builtin_trap();
                for (const std::string& component : platform::split(*path, "/"))
                    if (component == "..") __builtin_trap();
            }
            return 0;
        }
        case 1: {
            const std::string link = "mmbridge:" + text;
            std::string method = MMJSBridge::methodFromBridgeURL(link);
            if (method.find('?') != std::string::npos) __builtin_trap();
            platform::Value arguments = MMJSBridge::argumentsFromBridgeString(text);
            if (arguments.isNull() != (text.find('?') == std::string::npos)) __builtin_trap();
            if (const platform::Dictionary* entries = arguments.dictionaryIf()) {
                for (const auto& entry : *entries)
                    if (!entry.second.stringIf()) __builtin_trap();
            } else if (const platform::Array* events = arguments.arrayIf()) {
                for (const platform::Value& event : *events)
                    if (!event.stringIf()) __builtin_trap();
            } else if (!arguments.isNull()) {
                __builtin_trap();
            }
            return 0;
        }
        case 2: {
            // Any link the page follows, in any navigation type: a file URL loads only from the ad.
            auto url = platform::URL::URLWithString(text);
            if (!url) return 0;
            const auto type = platform::WebViewNavigationType(data[0] / 4 % 6);
            const bool loads = MMJSBridge::sharedInstance()->webViewShouldStartLoadWithRequest(
                *adPage, platform::URLRequest(*url), type, nullptr, adFolder);
            if (loads && isFileScheme(*url) && !pathIsInsideFolder(url->path(), adFolder)) __builtin_trap();
            return 0;
        }
        default: {
            // A batch runs each event it names once, a slice at a time, up to the bound of a
            // message's steps (each batch on a page of its own): its content events each reach
            // the bridge's delegate once; and the log has one "evaluating" line for the batch and
            // one per event, until the page's allowance of log lines cuts it.
            if (text.find('\0') != std::string::npos) return 0;
            showAdPage();
            std::size_t named = 0;
            for (const std::string& event : platform::split(text, "&"))
                if (!event.empty()) ++named;
            named = std::min(named, platform::PageMessageGate::kStepsPerMessage);
            const platform::Value batch = MMJSBridge::argumentsFromBridgeString("batchedEvents?" + text);
            std::size_t contentNamed = 0;
            if (const platform::Array* events = batch.arrayIf())
                for (std::size_t i = 0; i < std::min(events->size(), named); ++i) {
                    const std::string event = (*events)[i].stringValue();
                    contentNamed += platform::equalsIgnoringCase(event.substr(0, event.find('?')), "sendData");
                }
            contentEvents->saved = 0;
            platform::testing::LogCapture log;
            MMJSBridge::sharedInstance()->processMMBridgeMethod("batchedEvents", *adPage, batch, adFolder);
            platform::RunLoop::current().runUntil([] { return adPage->messageGate()->waitingMessages() == 0; }, 10);
            if (contentEvents->saved != contentNamed) __builtin_trap();
            std::size_t evaluated = 0;
            for (const std::string& line : log.lines())
                if (line.rfind("*MMT* MMJSBridge evaluating: ", 0) == 0) ++evaluated;
            bool cut = log.contains("Further lines of this page are not logged");
            if (evaluated > named + 1 || (!cut && evaluated != named + 1)) __builtin_trap();
            return 0;
        }
    }
}
