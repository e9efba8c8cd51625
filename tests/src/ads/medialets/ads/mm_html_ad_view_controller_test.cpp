// The HTML ad controller: bundle ads and HTML-string ads, their written files, fade-in,
// dismissal, orientation and the controller's end.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/foundation/file_system.h"
#include "platform/ui/device_orientation.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_animation.h"
#include "tests/src/ads/medialets/ads/mm_html_ad_test.h"

using platform::Value;

class MMHTMLAdViewControllerTest : public MMHTMLAdTest {};

// The bridge script sits in the ad's folder beside the main page, and the document is loaded from
// that folder. The ad's macros are filled, the bridge is live, the page is fully faded in, the
// delegate hears exactly one render, and scroll-to-top is off.
TEST_F(MMHTMLAdViewControllerTest, ABundleAdShowsItsMainPageWithTheBridgeBesideIt) {
    auto controller = showHTMLAd("ad-3");
    auto& web = *controller->webView();
    std::string folder = *controller->getPath();
    EXPECT_EQ(platform::readFileString(folder + "/mmbridge.js"), std::string(MMJSBridge::builtInCoreJS()));
    EXPECT_EQ(web.documentURL()->path(), folder);
    EXPECT_EQ(pageText(web, "macro"), "ad-3");                    // the macros were filled
    EXPECT_EQ(web.stringByEvaluatingJavaScriptFromString("String(Device.available)"), "true");
    EXPECT_EQ(web.alpha(), 1.0);
    EXPECT_EQ(vetoingDelegate->count("didFinishRendering"), 1u);
    EXPECT_FALSE(web.scrollView()->scrollsToTop());
}

// Recorded animations are cleared first, so only those started by this install are scanned.
TEST_F(MMHTMLAdViewControllerTest, AnInterstitialFadesIn) {
    platform::testing::clearRecordedAnimations();
    auto controller = installHTMLAd("ad-1", "device", Value::dictionary({{"adSlotType", 6}}));
    bool faded = false;
    // Only an animation named MMHTMLAdFadeIn that changes this controller's web view alpha counts.
    // One on another view or another property does not.
    for (const auto& animation : platform::testing::recordedAnimations())
        if (animation->name == "MMHTMLAdFadeIn" && animation->changeOf(controller->webView().get(), "alpha")) faded = true;
    EXPECT_TRUE(faded);
}

TEST_F(MMHTMLAdViewControllerTest, TheUserDefaultsMayReplaceTheBridgeScript) {
    // The replacement is set before the ad is shown, so it is the script written to disk. Its init
    // changes the title, which proves the page ran it.
    MMJSBridge::setCoreJS("var Device = { init: function () { document.title = 'replaced'; } };");
    auto controller = showHTMLAd();
    EXPECT_EQ(platform::readFileString(*controller->getPath() + "/mmbridge.js"), MMJSBridge::coreJS());
    EXPECT_EQ(controller->webView()->stringByEvaluatingJavaScriptFromString("document.title"), "replaced");
}

// Each resource array pairs by index with its names array. Every file lands in the controller's
// resources folder, alongside the bridge script.
TEST_F(MMHTMLAdViewControllerTest, AnHTMLStringAdWritesItsFilesToItsOwnFolder) {
    Value resources = Value::dictionary({
        {"htmlString", "<p id='x'>string ad</p>"},
        {"images", Value::array({platform::dataFromString("PNG1")})},
        {"imageNames", Value::array({"logo.png"})},
        {"jsFiles", Value::array({"var fromFile = 1;"})},
        {"jsFileNames", Value::array({"code.js"})},
        {"otherDataFiles", Value::array({platform::dataFromString("raw")})},
        {"otherDataFileNames", Value::array({"sub/../../escape.bin"})},
        {"otherTextFiles", Value::array({"text"})},
        {"otherTextFileNames", Value::array({"notes.txt"})},
    });
    auto controller = installHTMLAd("ad-1", "", Value::dictionary({{"htmlResources", resources}}));
    std::string folder = controller->resourcesPath();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(platform::readFileString(folder + "/logo.png"), "PNG1");
    EXPECT_EQ(platform::readFileString(folder + "/code.js"), "var fromFile = 1;");
    EXPECT_EQ(platform::readFileString(folder + "/notes.txt"), "text");
    EXPECT_TRUE(platform::fileExists(folder + "/mmbridge.js"));
    // A name that climbs out with ../ must not create a file next to the folder.
    EXPECT_FALSE(platform::fileExists(std::filesystem::path(folder).parent_path().string() + "/escape.bin"));
    EXPECT_EQ(pageText(*controller->webView(), "x"), "string ad");

    // The folder goes with the controller.
    adView->setAdVC(nullptr);
    controller.reset();
    EXPECT_FALSE(platform::fileExists(folder));
}

// Two images with one name is a mismatch. Even the jsFiles pair, whose counts do match, is not
// written: only the bridge script appears.
TEST_F(MMHTMLAdViewControllerTest, AResourceCountMismatchWritesOnlyTheBridgeScript) {
    auto controller = std::make_shared<MMHTMLAdViewController>();
    controller->loadResourcesFromDict(Value::dictionary({
        {"htmlString", "<p>x</p>"},
        {"localImages", Value::array({platform::dataFromString("a"), platform::dataFromString("b")})},
        {"localImageNames", Value::array({"a.png"})},
        {"jsFiles", Value::array({"1"})},
        {"jsFileNames", Value::array({"code.js"})},
    }));
    auto files = platform::contentsOfDirectory(controller->resourcesPath());
    // contentsOfDirectory gives an optional, and this guards the dereference below.
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, std::vector<std::string>{"mmbridge.js"});
}

TEST_F(MMHTMLAdViewControllerTest, AResourceDictionaryIsReadFromWhereItsHTMLIs) {
    struct Case {
        const char* name;
        Value dictionary;
        std::optional<std::string> html;
    };
    const Value inner = Value::dictionary({{"htmlString", "<p>inner</p>"}});
    // A top-level htmlResources is read first. otherResources is used only when it holds HTML, and
    // otherwise the top-level string applies. An empty dictionary gives no HTML, yet the bridge
    // script is still written.
    const Case cases[] = {
        {"html resources first", Value::dictionary({{"htmlResources", inner}, {"htmlString", "<p>top</p>"}}), "<p>inner</p>"},
        {"other resources holding the HTML", Value::dictionary({{"otherResources", inner}, {"htmlString", "<p>top</p>"}}), "<p>inner</p>"},
        {"other resources without HTML", Value::dictionary({{"otherResources", Value::dictionary({{"x", 1}})}, {"htmlString", "<p>top</p>"}}), "<p>top</p>"},
        {"nothing", Value::dictionary(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto controller = MMHTMLAdViewController::initWithResourceDict(c.dictionary);
        EXPECT_EQ(controller->htmlString(), c.html);
        EXPECT_TRUE(platform::fileExists(controller->resourcesPath() + "/mmbridge.js"));
    }
}

TEST_F(MMHTMLAdViewControllerTest, DismissingABannerAsksItsModalPageAndAnInterstitialCloses) {
    class Modal : public MedialetsAdViewController {
    public:
        int dismissed = 0;
        void dismissAd() override { ++dismissed; }
    };

    // A 320x50 slot is a banner: dismissing it asks its modal controller. The same slot type at
    // 768x1024 closes itself instead, so the modal's count stays at 1.
    auto banner = installHTMLAd("banner", "device", Value::dictionary({{"adSlotType", 1}, {"width", 320}, {"height", 50}}));
    auto modal = std::make_shared<Modal>();
    banner->setModalAdVC(modal);
    banner->dismissAd();
    EXPECT_EQ(modal->dismissed, 1);

    auto tall = installHTMLAd("tall", "device", Value::dictionary({{"adSlotType", 1}, {"width", 768}, {"height", 1024}}));
    tall->setModalAdVC(modal);
    tall->dismissAd();
    EXPECT_EQ(modal->dismissed, 1);  // the interstitial closed instead, letting the bridge go
    // Closing clears the shared bridge's delegate and records Dismissed as the exit reason on the
    // ad's event.
    EXPECT_FALSE(MMJSBridge::sharedInstance()->delegate());
    EXPECT_EQ(tall->event()->numberForKey(MMAdExitKey).intValue(), MMAdExit::Dismissed);
}

TEST_F(MMHTMLAdViewControllerTest, TurningTheDeviceTellsThePageButFaceUpTellsNothing) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    platform::beginGeneratingDeviceOrientationNotifications();
    platform::setDeviceOrientation(platform::DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(pageText(web, "orientation"), "90");
    // FaceUp is measured by the number of evaluated scripts: no script at all runs for it, not
    // merely one that leaves the text unchanged.
    std::size_t scripts = web.evaluatedScripts().size();
    platform::setDeviceOrientation(platform::DeviceOrientation::FaceUp);
    EXPECT_EQ(web.evaluatedScripts().size(), scripts);
    platform::setDeviceOrientation(platform::DeviceOrientation::PortraitUpsideDown);
    EXPECT_EQ(pageText(web, "orientation"), "180");
    // Notifications are stopped so later tests do not receive orientation changes.
    platform::endGeneratingDeviceOrientationNotifications();
}

TEST_F(MMHTMLAdViewControllerTest, RefreshRewritesAndReloadsAndLeavingEmptiesThePage) {
    auto controller = installHTMLAd("ad-1", "", Value::dictionary({{"htmlResources", Value::dictionary({{"htmlString", "<p id='x'>one</p>"}})}}));
    auto& web = *controller->webView();
    // The bridge file is deleted and the page's text changed before the refresh, so the checks
    // after it show that refresh rewrote the file and reloaded from disk.
    platform::removeItem(controller->resourcesPath() + "/mmbridge.js");
    pageRuns(web, "document.getElementById('x').innerHTML = 'changed';");
    controller->refresh();
    // The page is hidden at once and fades back in only after the reload settles.
    EXPECT_EQ(web.alpha(), 0.0);
    settle(web);
    EXPECT_EQ(pageText(web, "x"), "one");
    EXPECT_EQ(web.alpha(), 1.0);
    EXPECT_TRUE(platform::fileExists(controller->resourcesPath() + "/mmbridge.js"));

    // Leaving the view replaces the page with an empty document.
    controller->viewWillDisappear(false);
    settle(web);
    EXPECT_EQ(web.documentHTML(), "<html></html>");
}
