// An ad page's launches are its own work: the bridge's launchAd (the ad it names, or its
// alternate page), and the in-ad browser its navigation opens, whose page may launch the
// ad again. Pages that keep launching each other are stopped as one page would be. Real
// pages with real scripts: the ad's page written into its folder, the browser's pages served
// on loopback; counted in the thread's CPU time with a generous ceiling.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/ui/script_limits.h"
#include "src/ads/medialets/ads/mm_embedded_browser_controller.h"
#include "tests/src/ads/medialets/ads/mm_html_ad_test.h"
#include "tests/support/net/loopback_http_server.h"
#include "tests/support/processor_time.h"

namespace {

using testsupport::HTTPServerResponse;

constexpr const char* kStoppedLine = "JavaScript stopped in ";

// A page whose script goes to `target` (a script expression) as soon as it runs.
std::string pageGoingTo(const std::string& target) {
    return "<html><body><p>launching</p><script>location = " + target + ";</script></body></html>";
}

// A script's string literal of an address.
std::string scriptAddress(const std::string& address) { return std::string(1, '\'').append(address).append(1, '\''); }

class MMLaunchAccountTest : public MMHTMLAdTest {
protected:
    MMLaunchAccountTest() {
        // The real in-ad browser, whatever other suites of this program put in the hooks.
        MMEmbeddedBrowserController::installPages(MedialetsAdPages::installed());
    }
    ~MMLaunchAccountTest() override {
        auto browser = MMEmbeddedBrowserController::sharedInstance();
        if (browser->isViewLoaded()) {
            browser->dismiss();
            clock.advance(0.5);
        }
    }

    // A fresh bundle for the ad `id`, whose main page is `html`.
    static void seedAdPage(const std::string& id, const std::string& html) {
        auto ad = seedHTMLAd(id, "", platform::Value::dictionary({{"mainFile", "index.html"}}));
        ASSERT_TRUE(platform::writeFileAtomically(*ad->path() + "/index.html", html));
    }

    static bool anyLoading(const std::shared_ptr<MedialetsAdView>& view) {
        auto controller = std::dynamic_pointer_cast<MMHTMLAdViewController>(view->adVC());
        auto browser = MMEmbeddedBrowserController::sharedInstance();
        return (controller && controller->webView() && controller->webView()->isLoading()) ||
               (browser->webView() && browser->webView()->isLoading());
    }

    testsupport::LoopbackHTTPServer server;
    platform::testing::LogCapture logged;
};

TEST_F(MMLaunchAccountTest, PagesThatKeepLaunchingEachOtherAreStoppedAsOnePage) {
    // launchAd's arguments in a script: the ad to launch, and the alternate when it is missing.
    const std::string launchSelf = "'medialets:launchAd?adID=ad-8'";
    const std::string launchMissing = "'medialets:launchAd?adID=missing&alternate=' + encodeURIComponent(";
    // Browser pages: one that launches the ad again, one whose alternate is itself.
    server.route("/launch-ad", HTTPServerResponse::text(200, pageGoingTo(launchSelf), "text/html"));
    server.route("/itself", HTTPServerResponse::text(200, pageGoingTo(launchMissing + "location.href)"), "text/html"));
    const std::string toBrowser = scriptAddress(server.url("/launch-ad"));
    // A page without an address (the alternate) goes to the network in place; from there the
    // next page opens the browser.
    server.route("/to-browser", HTTPServerResponse::text(200, pageGoingTo(toBrowser), "text/html"));
    struct Case {
        const char* name;
        std::string adPage;
    } cases[] = {
        {"an ad that launches itself", pageGoingTo(launchSelf)},
        {"an ad whose alternate page opens the browser on a page that launches the ad",
         pageGoingTo(launchMissing + "\"<script>location = '" + server.url("/to-browser") + "'<\\/script>\")")},
        {"an ad that opens the browser on a page that launches the ad", pageGoingTo(toBrowser)},
        {"an ad that opens the browser on a page whose alternate is itself", pageGoingTo(scriptAddress(server.url("/itself")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        seedAdPage("ad-8", c.adPage);
        double start = testsupport::threadProcessorSeconds();
        ASSERT_TRUE(prepare());
        // Unstopped, they go on for ever: a bound on the wait, not a race.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return logged.contains(kStoppedLine); }, 60));

        EXPECT_LT(testsupport::threadProcessorSeconds() - start, 5 * platform::ScriptLimits::forPages().accountSeconds);

        // The thread is free again: nothing loads, and the clock moving on starts nothing.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return !anyLoading(adView); }, 20));
        double stopped = testsupport::threadProcessorSeconds();
        clock.advance(5);
        platform::RunLoop::main().runUntil([] { return false; }, 0.2);
        EXPECT_LT(testsupport::threadProcessorSeconds() - stopped, 0.5);
        EXPECT_FALSE(anyLoading(adView));

        auto browser = MMEmbeddedBrowserController::sharedInstance();
        if (browser->isViewLoaded()) {
            browser->dismiss();
            clock.advance(0.5);
        }
        adView->setAdVC(nullptr);
    }
}

}  // namespace
