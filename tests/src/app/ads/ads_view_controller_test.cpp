// The ad strip: which network view it creates for the configuration, what each network
// callback does, the custom HTML ad and the strip's object store. Networks are fake
// adapters registered under the ad types.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/scroll_view.h"
#include "src/app/ads/ads_view_controller.h"
#include "src/app/screens/web/web_slider_view_controller.h"
#include "src/app/launch/varnex_app_delegate.h"
#include "tests/src/app/screens/screen_test.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

using platform::Value;
using screen_test::configuration;
using screen_test::feedModule;

// The screen that owns a strip.
struct FakeOwner : platform::ViewController, AdStripOwner {
    // Counts each adReceivedCallback the strip forwards, so a test can compare the count with the
    // number of success reports it made.
    int adsReceived = 0;
    void adReceivedCallback() override { ++adsReceived; }
};

// Stands in for a network's adapter. view() returns the same adView on every call, so a test can
// check that this exact view became the strip's subview. releaseAdView bumps a counter that is
// shared with the fixture, so the count can still be read after the strip and its adapter are
// destroyed.
struct FakeAdapter : AdNetworkAdapter {
    std::shared_ptr<platform::View> adView = std::make_shared<platform::View>();
    std::shared_ptr<int> releases;
    explicit FakeAdapter(std::shared_ptr<int> r) : releases(std::move(r)) {}
    std::shared_ptr<platform::View> view() override { return adView; }
    void releaseAdView() override { ++*releases; }
};

// The types that SetUp gives a fake factory and TearDown clears. "custom" and "flyers" are not in
// the list, so rows with those types never reach a factory.
const char* const kNetworkTypes[] = {"admob", "medialets", "dart", "google_adsense", "millennial"};

class AdStripTest : public screen_test::ScreenTest {
protected:
    // Each factory records the creation arguments and a raw pointer to the adapter before handing
    // ownership to the caller. The pointer stays usable only while the strip that owns the adapter
    // is alive.
    void SetUp() override {
        ScreenTest::SetUp();
        for (const char* type : kNetworkTypes)
            AdNetworkAdapters::registerFactory(type, [this](const AdNetworkCreation& creation) {
                creations.push_back(creation);
                auto adapter = std::make_unique<FakeAdapter>(releases);
                adapters.push_back(adapter.get());
                return adapter;
            });
    }
    void TearDown() override {
        for (const char* type : kNetworkTypes) AdNetworkAdapters::registerFactory(type, {});
        // One test turns held loads on. Turning them off here keeps later tests loading pages
        // normally.
        platform::WebView::setHoldsLoadsByDefault(false);
        ScreenTest::TearDown();
    }

    // Launches with this ad configuration (a missing tag when `tag` is null).
    void launchWithAds(const std::string& type, const char* tag) {
        // Starts from a configuration with one feed module, with ad_type overridden. The ad_tag
        // key is then set or removed, so a null tag means the key is absent rather than empty.
        Value overrides = Value::dictionary({{"ad_type", type}});
        Value plist = configuration({feedModule("News")}, overrides);
        Value config = plist["configuration"];
        if (tag)
            config.set("ad_tag", tag);
        else
            config.remove("ad_tag");
        plist.set("configuration", config);
        launch(plist);
        // Launching already builds a strip for the list on screen (see the admob test below).
        // Clearing afterwards leaves only what the test's own makeStrip calls record. Only the
        // pointers are dropped, not the adapters.
        creations.clear();
        adapters.clear();
    }

    // The default identifier feeds the Medialets slot name, which is checked below as
    // "iphone_Top_Stories".
    std::shared_ptr<AdsViewController> makeStrip(const std::string& identifier = "Top_Stories") {
        return AdsViewController::create(identifier, owner);
    }

    // Tests replace or reset this pointer to show that the strip reaches the owner without keeping
    // it alive.
    std::shared_ptr<FakeOwner> owner = std::make_shared<FakeOwner>();
    std::vector<AdNetworkCreation> creations;
    std::vector<FakeAdapter*> adapters;
    std::shared_ptr<int> releases = std::make_shared<int>(0);
};

// ---- creation

TEST_F(AdStripTest, CreatesTheConfiguredNetworksViewWithItsArguments) {
    // One row per configuration. adapterAsked is the type the factory must be called with.
    // customAd says whether the strip shows the custom HTML view. loadedAtOnce says whether
    // adLoaded is already true right after creation.
    struct Case {
        const char* type;
        const char* tag;  // null: no ad_tag key
        bool online;
        const char* adapterAsked;  // null: none
        bool customAd;
        bool loadedAtOnce;
    };
    // Connectivity matters only for "custom": offline gives no custom view, but a missing tag
    // still gives one. An admob or medialets row without a tag asks no adapter, while
    // google_adsense without a tag still does. Only millennial counts as loaded at once. "flyers"
    // has no factory, so nothing is made.
    const Case cases[] = {
        {"custom", "site", true, nullptr, true, false},
        {"custom", "site", false, nullptr, false, false},
        {"custom", nullptr, true, nullptr, true, false},
        {"admob", "site", true, "admob", false, false},
        {"admob", "site", false, "admob", false, false},
        {"admob", nullptr, true, nullptr, false, false},
        {"medialets", "site", true, "medialets", false, false},
        {"medialets", nullptr, true, nullptr, false, false},
        {"dart", "site", true, "dart", false, false},
        {"google_adsense", nullptr, true, "google_adsense", false, false},
        {"millennial", "site", true, "millennial", false, true},
        {"millennial", "site", false, "millennial", false, true},
        {"flyers", "site", true, nullptr, false, false},
    };
    // The custom rows need this bundle page; without it no custom view appears, as the test
    // further down shows.
    home.writeBundleFile("custom_ad_tag.html", "<html><body><a href=\"http://127.0.0.1:9/x\">ad</a></body></html>");
    for (const Case& c : cases) {
        // Labels failures with the row, e.g. "admob tag=(none) online".
        SCOPED_TRACE(std::string(c.type) + " tag=" + (c.tag ? c.tag : "(none)") + (c.online ? " online" : " offline"));
        launchWithAds(c.type, c.tag);
        // Reachability is changed only around strip creation and then set back to WiFi.
        // Connectivity is therefore read at creation, and the next row's launch runs online.
        platform::NetworkReachability::setNetwork(c.online ? platform::NetworkReachability::Network::WiFi
                                                           : platform::NetworkReachability::Network::Offline);
        auto strip = makeStrip();
        platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::WiFi);

        // Every row gets a 320x50 strip, even those with no network view.
        EXPECT_EQ(strip->view()->frame(), platform::Rect(0, 0, 320, 50));
        EXPECT_EQ(bool(strip->customAdView()), c.customAd);
        EXPECT_EQ(strip->adLoaded(), c.loadedAtOnce);
        // With no adapter, the factory must not be called. The strip then holds a single subview
        // for the custom ad (the scroll view that wraps the page) and none otherwise.
        if (!c.adapterAsked) {
            EXPECT_TRUE(creations.empty());
            EXPECT_EQ(strip->view()->subviews().size(), c.customAd ? 1u : 0u);
            continue;
        }
        // Exactly one creation per makeStrip, since the strips made by launch were cleared from
        // the record.
        ASSERT_EQ(creations.size(), 1u);
        const AdNetworkCreation& made = creations[0];
        EXPECT_EQ(made.adType, c.adapterAsked);
        EXPECT_EQ(made.frame, platform::Rect(0, 0, 320, 50));
        // The creation carries a weak reference that locks to this same strip. The adapter can
        // report back through it without owning the strip.
        EXPECT_EQ(made.strip.lock(), strip);
        ASSERT_EQ(strip->view()->subviews().size(), 1u);
        EXPECT_EQ(strip->view()->subviews()[0], adapters[0]->adView);
        std::string type = c.type;
        // Arguments that differ by type. Medialets gets slot "iphone_" + identifier, type 2 and
        // loadNow. Dart and AdSense get the 320x50 size and requestAttributes of {"k": tag}, or an
        // empty dictionary when there is no tag. Millennial gets type 2 and apid equal to the tag.
        if (type == "medialets") {
            EXPECT_EQ(made.slotName, "iphone_Top_Stories");
            EXPECT_EQ(made.type, 2);
            EXPECT_TRUE(made.loadNow);
        } else if (type == "dart" || type == "google_adsense") {
            EXPECT_EQ(made.adSize, (platform::Size{320, 50}));
            EXPECT_EQ(made.requestAttributes, c.tag ? Value::dictionary({{"k", c.tag}}) : Value::dictionary({}));
        } else if (type == "millennial") {
            EXPECT_EQ(made.type, 2);
            EXPECT_EQ(made.apid, c.tag);
        }
    }
}

TEST_F(AdStripTest, ANetworkThatIsNotBuiltInLeavesTheStripEmptyAndIsReportedOnce) {
    // Clearing admob's factory makes "admob" a type the strip cannot build.
    AdNetworkAdapters::registerFactory("admob", {});
    platform::testing::LogCapture log;
    // Three strips try to build admob here: the list's strip plus the two below. The message must
    // still appear once.
    launchWithAds("admob", "site");  // the list on screen asks for a strip too
    auto first = makeStrip();
    auto second = makeStrip("Detail_View");
    EXPECT_TRUE(first->view()->subviews().empty());
    EXPECT_FALSE(first->adLoaded());
    // Counts only log lines carrying the message, across every attempt, because the capture
    // started before launch.
    int reports = 0;
    for (const auto& line : log.lines())
        if (line.find("\"admob\" is not built in") != std::string::npos) ++reports;
    EXPECT_EQ(reports, 1);
}

// ---- callbacks

TEST_F(AdStripTest, EverySuccessTellsALiveOwnerAndMarksTheStripLoaded) {
    // setsLoaded says whether the callback flips adLoaded. adRequestSucceeded tells the owner but
    // leaves adLoaded false.
    struct Case {
        const char* name;
        std::function<void(AdNetworkDelegate&)> report;
        bool setsLoaded;
    };
    const Case cases[] = {
        {"customAdReceivedCallback", [](AdNetworkDelegate& s) { s.customAdReceivedCallback(); }, true},
        {"didReceiveAd", [](AdNetworkDelegate& s) { s.didReceiveAd(); }, true},
        {"adViewDidFinishRendering", [](AdNetworkDelegate& s) { s.adViewDidFinishRendering(); }, true},
        {"adControllerDidFinishLoading", [](AdNetworkDelegate& s) { s.adControllerDidFinishLoading(); }, true},
        {"adRequestSucceeded", [](AdNetworkDelegate& s) { s.adRequestSucceeded(); }, false},
    };
    launchWithAds("admob", "site");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh owner per row starts the count at zero, and makeStrip passes this new owner to
        // the new strip.
        owner = std::make_shared<FakeOwner>();
        auto strip = makeStrip();
        // The strip is passed as an AdNetworkDelegate, so each network's adapter can report
        // through the same interface.
        c.report(*strip);
        EXPECT_EQ(strip->adLoaded(), c.setsLoaded);
        EXPECT_EQ(owner->adsReceived, 1);
        // A repeated report counts again; the strip does not suppress duplicates.
        c.report(*strip);
        EXPECT_EQ(owner->adsReceived, 2);

        // An owner that is gone hears nothing, and nothing breaks.
        std::weak_ptr<FakeOwner> gone = owner;
        // This drops the only strong reference. expired() proves the strip held none, and the
        // report after it must reach nobody without failing.
        owner.reset();
        EXPECT_TRUE(gone.expired());
        c.report(*strip);
    }
}

TEST_F(AdStripTest, FailuresOnlyLog) {
    launchWithAds("millennial", "site");
    auto strip = makeStrip();
    // Millennial strips start out loaded, so the flag is cleared first. The check at the end then
    // shows that no failure set it back.
    strip->setAdLoaded(false);
    platform::testing::LogCapture log;
    strip->didFailToReceiveAd();
    strip->adControllerFailedWithError(platform::Error("GADErrorDomain", 2));
    strip->adRequestFailed();
    strip->adWasTapped();
    strip->adWillOpenApp();
    strip->adDidRefresh();
    strip->didDismissFullScreenModal();
    // Each message is matched as a substring of a captured line. adDidRefresh and
    // didDismissFullScreenModal are called but have no expected message.
    EXPECT_TRUE(log.contains("showing backup ad view since ad mob failed."));
    EXPECT_TRUE(log.contains("showing backup ad view since google ads have failed."));
    EXPECT_TRUE(log.contains(" Millennial ad request failed"));
    EXPECT_TRUE(log.contains("millennial ad was tapped"));
    EXPECT_TRUE(log.contains("millennial will open app"));
    EXPECT_FALSE(strip->adLoaded());
    EXPECT_EQ(owner->adsReceived, 0);
    EXPECT_EQ(creations.size(), 1u) << "no other network is tried";
}

TEST_F(AdStripTest, AnswersTheNetworksQuestions) {
    launchWithAds("dart", "site-tag");
    auto strip = makeStrip();
    // Captured after the strip exists, so the tag message must come from the publisherId call
    // below.
    platform::testing::LogCapture log;
    // publisherId returns the configuration's ad_tag.
    EXPECT_EQ(strip->publisherId(), "site-tag");
    EXPECT_TRUE(log.contains("my ad tag is: site-tag"));
    // Both presentation questions are answered with the owner given at creation.
    EXPECT_EQ(strip->currentViewControllerForAd(), owner);
    EXPECT_EQ(strip->viewControllerForModalPresentation(), owner);
    EXPECT_EQ(strip->adControllerActionModelForAdClick(), 1);
    // A plain request is allowed to load in the ad view.
    EXPECT_TRUE(strip->adViewShouldStartLoadWithRequestNavigationType(
        platform::URLRequest(*platform::URL::URLWithString("http://127.0.0.1:9/")), platform::WebViewNavigationType::Other));
    // willPresentFullScreenModal sets the app delegate's adDidHideStatusBar flag, which starts
    // false.
    EXPECT_FALSE(app.delegate->adDidHideStatusBar());
    strip->willPresentFullScreenModal();
    EXPECT_TRUE(app.delegate->adDidHideStatusBar());
}

TEST_F(AdStripTest, ReleasingTheStripTearsTheNetworkDown) {
    launchWithAds("medialets", "site");
    auto strip = makeStrip();
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(*releases, 0);
    // Dropping the last reference to the strip makes it call releaseAdView exactly once.
    strip.reset();
    EXPECT_EQ(*releases, 1);
}

// ---- the custom HTML ad

TEST_F(AdStripTest, TheCustomAdPageReportsEachFinishedLoadAndOpensItsLinksInTheSlider) {
    // A link and a post form whose targets are never fetched by the ad view itself; both must end
    // up in the slider instead.
    home.writeBundleFile("custom_ad_tag.html",
                         "<html><body><a id=\"ad\" href=\"http://127.0.0.1:9/landing.html\">Subscribe</a>"
                         "<form id=\"f\" action=\"http://127.0.0.1:9/signup\" method=\"post\">"
                         "<input name=\"email\" value=\"\"></form></body></html>");
    launchWithAds("custom", "site");
    auto strip = makeStrip();
    auto ad = strip->customAdView();
    ASSERT_TRUE(ad);
    // The page sits in a scroll view of its own size that does not bounce.
    auto scroller = std::dynamic_pointer_cast<platform::ScrollView>(ad->superview());
    ASSERT_TRUE(scroller);
    EXPECT_EQ(scroller->superview(), strip->view());
    EXPECT_EQ(scroller->frame(), platform::Rect(0, 0, 320, 50));
    EXPECT_FALSE(scroller->bounces());
    EXPECT_TRUE(ad->request()->url().isFileURL());
    // Runs the main loop until the page's load ends, giving up after the limit.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !ad->isLoading(); }, 10));
    EXPECT_FALSE(ad->isLoading());
    // The finished load both marks the strip loaded and tells the owner once.
    EXPECT_TRUE(strip->adLoaded());
    EXPECT_EQ(owner->adsReceived, 1);
    // Recorded so the checks below can show that clicks leave the ad page where it was.
    std::string page = ad->request()->url().absoluteString();

    // Set before the click, so the slider's web view keeps its request without fetching it.
    // TearDown turns this off again.
    platform::WebView::setHoldsLoadsByDefault(true);
    // clickLink returns false because the ad view refuses the navigation. The shared slider,
    // placed on the app window, gets the address instead.
    EXPECT_FALSE(ad->clickLink("http://127.0.0.1:9/landing.html"));
    auto slider = WebSliderViewController::sharedInstance();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->view()->superview(), app.window);
    EXPECT_EQ(slider->webpageView()->request()->url().absoluteString(), "http://127.0.0.1:9/landing.html");
    EXPECT_EQ(ad->request()->url().absoluteString(), page) << "the ad page stays";

    // The form submission goes the same way, to the form's action address. Refused navigations are
    // not finished loads, so the owner's count stays at one.
    EXPECT_FALSE(ad->submitForm("f", {{"email", "reader@example.com"}}));
    EXPECT_EQ(slider->webpageView()->request()->url().absoluteString(), "http://127.0.0.1:9/signup");
    EXPECT_EQ(ad->request()->url().absoluteString(), page);
    EXPECT_EQ(owner->adsReceived, 1);

    // Releasing the strip detaches the page from it.
    strip.reset();
    // With the strip gone, the page that the test still holds has neither a delegate nor a proxy
    // delegate.
    EXPECT_FALSE(ad->delegate());
    EXPECT_FALSE(ad->proxyDelegate());
}

TEST_F(AdStripTest, EveryFinishedLoadOfTheAdPageFramesIncludedRepeatsTheCallback) {
    // Two iframes: one bundle file and about:blank.
    home.writeBundleFile("custom_ad_tag.html",
                         "<html><body><iframe src=\"ad_frame.html\"></iframe><iframe src=\"about:blank\"></iframe>"
                         "</body></html>");
    home.writeBundleFile("ad_frame.html", "<p>the advertiser's frame</p>");
    launchWithAds("custom", "site");
    auto strip = makeStrip();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !strip->customAdView()->isLoading(); }, 10));
    // Each finished load, of the page and of either frame, calls back again, for three in all.
    EXPECT_EQ(owner->adsReceived, 3) << "the page and its two frames";
    EXPECT_TRUE(strip->adLoaded());
}

// Three ways a page script can navigate: a remote script and an inline script both aim at a device
// file, and a third aims at a sibling bundle page. Only the sibling page may load. A blocked
// navigation is logged and the tag page stays.
TEST_F(AdStripTest, TheCustomAdsScriptsOpenNoFileOutsideItsPagesFolder) {
    // A tag that loads the ad server's script, which then leads the page to a device file.
    testsupport::LoopbackHTTPServer adServer;
    adServer.route("/tag.js", testsupport::HTTPServerResponse::text(200, "location.href = 'file:///etc/passwd';",
                                                                    "application/javascript"));
    // Sits in the same bundle folder as custom_ad_tag.html, so navigating to it is allowed.
    home.writeBundleFile("next_ad.html", "<p>the next ad</p>");
    const struct {
        const char* name;
        std::string tag;
        const char* shown;  // the last part of the address shown
    } cases[] = {
        {"remote script", "<script src='" + adServer.url("/tag.js") + "'></script>", "custom_ad_tag.html"},
        {"the tag page", "<script>location.href = 'file:///etc/passwd';</script>", "custom_ad_tag.html"},
        {"its own folder", "<script>location.href = 'next_ad.html';</script>", "next_ad.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::testing::LogCapture logged;
        // Each case rewrites the tag page and relaunches before making its strip.
        home.writeBundleFile("custom_ad_tag.html", "<html><body><p>tag</p>" + c.tag + "</body></html>");
        launchWithAds("custom", "site");
        auto strip = makeStrip();
        auto ad = strip->customAdView();
        ASSERT_TRUE(ad);
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !ad->isLoading(); }, 10));
        // The page shown ends with the tag page when navigation was blocked, and with next_ad.html
        // when it was allowed.
        EXPECT_TRUE(ad->request()->url().absoluteString().ends_with(c.shown));
        // No text of the blocked file reaches the document.
        EXPECT_EQ(ad->documentHTML().find("root:"), std::string::npos);
        // The log line is expected in exactly the two blocked cases.
        EXPECT_EQ(logged.contains("Local page not loaded outside the folder of the file page: file:///etc/passwd"),
                  std::string(c.shown) != "next_ad.html");
    }
}

TEST_F(AdStripTest, TheCustomAdWithoutItsBundlePageShowsNothing) {
    // This test writes no custom_ad_tag.html, so there is no custom view and the strip stays
    // empty.
    launchWithAds("custom", "site");
    auto strip = makeStrip();
    EXPECT_FALSE(strip->customAdView());
    EXPECT_TRUE(strip->view()->subviews().empty());
}

// ---- the object store

TEST_F(AdStripTest, TheStoreFileAppearsOnFirstUse) {
    launchWithAds("admob", "site");
    auto strip = makeStrip();
    std::string path = platform::joinPath(platform::Sandbox::documentsDirectory(), AdsViewController::kStoreFileName);
    // The store file does not exist until a context is first asked for.
    EXPECT_FALSE(platform::fileExists(path));
    auto context = strip->managedObjectContext();
    ASSERT_TRUE(context);
    EXPECT_TRUE(platform::fileExists(path));
    // The context uses the strip's own coordinator. A second call returns the same context, and
    // the model has no entities.
    EXPECT_EQ(context->persistentStoreCoordinator(), strip->persistentStoreCoordinator());
    EXPECT_EQ(strip->managedObjectContext(), context) << "made once";
    EXPECT_TRUE(strip->managedObjectModel()->entityNames().empty());

    // A later strip opens the same store again.
    auto later = makeStrip();
    // The file now exists, and a second strip opens it again without failing.
    EXPECT_TRUE(later->managedObjectContext());
}

TEST_F(AdStripTest, AStoreThatCannotBeOpenedIsLoggedAndLeavesNoContext) {
    launchWithAds("admob", "site");
    std::string path = platform::joinPath(platform::Sandbox::documentsDirectory(), AdsViewController::kStoreFileName);
    // 4096 bytes of text that are not a store, written before any strip opens it.
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string(4096, 'x')));
    auto strip = makeStrip();
    platform::testing::LogCapture log;
    EXPECT_FALSE(strip->managedObjectContext());
    EXPECT_TRUE(log.contains("Unresolved error"));
    // Opening fails, but the file is neither replaced nor truncated.
    EXPECT_EQ(platform::fileSize(path), std::optional<std::uint64_t>(4096)) << "another program's file is left as it is";
}

}  // namespace
