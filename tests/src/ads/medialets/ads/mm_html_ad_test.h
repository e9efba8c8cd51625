// The HTML ad tests' fixture: the ad view fixture with the HTML controller known by name,
// ad bundles copied from fixtures/html_ads into the ad cache, and helpers that show an ad,
// wait for its page and read what the page's own callbacks wrote into it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/class_registry.h"
#include "platform/ui/web_view.h"
#include "src/ads/medialets/ads/medialets_ad_pages.h"
#include "src/ads/medialets/ads/mm_html_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_js_bridge.h"
#include "tests/src/ads/medialets/ads/medialets_ad_view_test.h"
#include "tests/support/source_path.h"

class MMHTMLAdTest : public MedialetsAdViewTest {
protected:
    MMHTMLAdTest() {
        MMHTMLAdViewController::registerClass();
        MMJSBridge::installPageHooks();  // other suites of this program replace them
        vetoingDelegate = std::make_shared<VetoingAdViewDelegate>();
        adView->setDelegate(vetoingDelegate);
    }
    ~MMHTMLAdTest() override {
        MedialetsAdPages::installed() = MedialetsAdPages{savedPages};
        adView->setAdVC(nullptr);
        platform::ClassRegistry::unregisterClass(MMHTMLAdViewController::kClassName);
    }

    static std::string fixtureFolder(const std::string& bundle) {
        return sourcePath("tests/src/ads/medialets/ads/fixtures/html_ads/" + bundle);
    }

    // A cached HTML ad `id` whose folder holds a copy of the fixture bundle (if any).
    static std::shared_ptr<MMCachedAd> seedHTMLAd(const std::string& id, const std::string& bundle,
                                                 platform::Value control = platform::Value::dictionary()) {
        control.set("avcClassName", MMHTMLAdViewController::kClassName);
        if (!bundle.empty() && control["mainFile"].isNull()) control.set("mainFile", "index.html");
        auto ad = seedAd(id, control);
        if (!bundle.empty())
            std::filesystem::copy(fixtureFolder(bundle), *ad->path(), std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        return ad;
    }

    // Shows the bundle's ad in the ad view and waits for its page.
    std::shared_ptr<MMHTMLAdViewController> showHTMLAd(const std::string& id = "ad-1", const std::string& bundle = "device",
                                                       platform::Value control = platform::Value::dictionary()) {
        seedHTMLAd(id, bundle, std::move(control));
        EXPECT_TRUE(prepare());
        auto controller = std::dynamic_pointer_cast<MMHTMLAdViewController>(adView->adVC());
        EXPECT_TRUE(controller);
        if (controller) settle(*controller->webView());
        return controller;
    }

    // Installs the ad in `view` directly (whatever its slot), and waits for its page.
    std::shared_ptr<MMHTMLAdViewController> installHTMLAd(const std::string& id, const std::string& bundle,
                                                          platform::Value control,
                                                          const std::shared_ptr<MedialetsAdView>& view = nullptr) {
        auto controller = std::make_shared<MMHTMLAdViewController>();
        controller->setAd(seedHTMLAd(id, bundle, std::move(control)));
        (view ? view : adView)->setAdVC(controller);
        settle(*controller->webView());
        return controller;
    }

    static void settle(platform::WebView& web) {
        EXPECT_TRUE(platform::RunLoop::current().runUntil([&] { return !web.isLoading(); }, 5));
    }

    // The text a page's callback wrote into the element `id`.
    static std::string pageText(platform::WebView& web, const std::string& id) {
        return web.stringByEvaluatingJavaScriptFromString("document.getElementById('" + id + "').innerHTML");
    }

    // The page's own code runs `script` (as a button's handler would).
    static void pageRuns(platform::WebView& web, const std::string& script) { web.stringByEvaluatingJavaScriptFromString(script); }

    static std::shared_ptr<MMJSBridge> bridge() { return MMJSBridge::sharedInstance(); }

    MedialetsAdPages savedPages = MedialetsAdPages::installed();
    std::shared_ptr<VetoingAdViewDelegate> vetoingDelegate;
};
