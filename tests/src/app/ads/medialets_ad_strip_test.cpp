// The ad strip with the real Medialets ad view behind its adapter: a feed screen whose
// configuration names "medialets" shows the cached ad of its slot, waits for a download
// when the cache has none, and unloads the ad's controller when it closes. The ads are
// seeded through the ad cache and shown by a controller class registered for the test.
#include <gtest/gtest.h>

#include "platform/foundation/class_registry.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/settings.h"
#include "src/ads/medialets/ads/medialets_ad_server.h"
#include "src/ads/medialets/ads/medialets_ad_view.h"
#include "src/ads/medialets/ads/medialets_ad_view_controller.h"
#include "src/ads/medialets/ads/mm_cached_ad_database.h"
#include "src/ads/medialets/ads/mm_cached_ad_loader.h"
#include "src/ads/medialets/analytics/medialets_event.h"
#include "src/app/ads/ads_view_controller.h"
#include "src/app/ads/medialets_ad_adapter.h"
#include "src/app/screens/feed_list/feed_view_controller.h"
#include "tests/src/app/ads/counting_strip_owner.h"
#include "tests/src/app/screens/screen_test.h"

namespace {

using platform::Value;

// The name the test controller is registered under. seedAd writes it as avcClassName, so the ad
// view builds this controller for the seeded ads.
constexpr const char* kControllerClass = "StripTestAdViewController";

// Draws on a later pass of the main loop, as a page's load ends.
class StripTestAdViewController : public MedialetsAdViewController {
public:
    void loadView() override { setView(std::make_shared<platform::View>(platform::Rect(0, 0, 320, 50))); }
    // Runs the base load and then reports rendering finished on a later main-loop pass. The weak
    // pointer skips the report if the controller is gone by then.
    void loadAdViewController() override {
        MedialetsAdViewController::loadAdViewController();
        platform::RunLoop::main().post([weak = std::weak_ptr(selfController())] {
            if (auto self = platform::pointerCast<MedialetsAdViewController>(weak.lock())) self->adDidFinishRendering();
        });
    }
};

class MedialetsAdStripTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Both tracking settings point at a loopback address.
        for (const char* name : {"medialets_tracking_url", "medialets_test_tracking_url"})
            platform::Settings::setHostValue(name, "http://127.0.0.1:1/event");
        // Registered before launch, so a seeded ad that names this class can be shown by the
        // strips launch creates.
        MedialetsAdViewController::registerAdViewControllerClass<StripTestAdViewController>(kControllerClass);
    }
    void TearDown() override {
        // Clears the Medialets factory and unregisters the test class, so neither carries into
        // other tests.
        AdNetworkAdapters::registerFactory("medialets", {});
        platform::ClassRegistry::unregisterClass(kControllerClass);
        ScreenTest::TearDown();
    }

    // One "News" module by default, with ad_type "medialets" and ad_tag "app-7".
    void launchWithMedialets(std::vector<Value> modules = {screen_test::feedModule("News")}) {
        LaunchServices services;
        services.registerAdNetworks = [] { registerMedialetsAdAdapter(); };
        launch(screen_test::configuration(platform::Array(modules.begin(), modules.end()),
                                          Value::dictionary({{"ad_type", "medialets"}, {"ad_tag", "app-7"}})),
               std::move(services));
    }

    // A cached banner for the strip's slot type.
    static std::shared_ptr<MMCachedAd> seedAd(const std::string& id) {
        // Slot type 2 matches the slot type the strip's ad view reports, and the size matches the
        // 320x50 strip.
        auto ad = MMCachedAd::initWithDictionary(Value::dictionary({{"adID", id},
                                                                    {"adSlotType", 2},
                                                                    {"width", 320},
                                                                    {"height", 50},
                                                                    {"endDate", 4000000000.0},
                                                                    {"avcClassName", kControllerClass}}));
        // Inserts the ad into the shared cache database and creates the ad's folder, named by its
        // id, under the cached-ads folder.
        EXPECT_TRUE(MMCachedAdDatabase::sharedInstance()->updateOrInsertCachedAd(*ad));
        platform::createDirectory(MedialetsAdServer::cachedAdsFolderPath() + "/" + id);
        return ad;
    }

    // Returns the MedialetsAdView only when it is the strip's sole subview, and null otherwise.
    static std::shared_ptr<MedialetsAdView> adViewOf(const std::shared_ptr<AdStrip>& strip) {
        auto views = strip->stripView()->subviews();
        return views.size() == 1 ? std::dynamic_pointer_cast<MedialetsAdView>(views[0]) : nullptr;
    }

    std::shared_ptr<FeedViewController> list() {
        return std::dynamic_pointer_cast<FeedViewController>(navigationAt(0)->topViewController());
    }
};

TEST_F(MedialetsAdStripTest, TheStripShowsTheCachedAdOfItsSlotAndTellsTheOwnerOnce) {
    launchWithMedialets();
    seedAd("banner");

    // Captured before creation, so a "no ad for the slot" message from creating the strip would be
    // seen.
    platform::testing::LogCapture log;
    auto owner = std::make_shared<CountingOwner>();
    auto strip = AdsViewController::create("Top_Stories", owner);
    EXPECT_FALSE(log.contains("has no ad for the slot"));
    auto adView = adViewOf(strip);
    ASSERT_TRUE(adView);
    EXPECT_EQ(adView->frame(), platform::Rect(0, 0, 320, 50));
    EXPECT_EQ(adView->adSlotType(), 2);
    EXPECT_EQ(adView->adSlotKey(), "iphone_Top_Stories");
    // The frame initialiser keeps the platform's look.
    EXPECT_FALSE(adView->backgroundColor());
    ASSERT_TRUE(adView->adVC());
    EXPECT_EQ(adView->adVC()->ad()->adID, "banner");

    // After the first report, the loop runs a short while longer so that a second report would
    // show up; the count must stay at one.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return owner->adsReceived > 0; }, 10));
    platform::RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(owner->adsReceived, 1);
    EXPECT_TRUE(strip->adLoaded());
}

TEST_F(MedialetsAdStripTest, WithAnEmptyCacheTheFeedScreenShowsNoStripUntilAnAdDownloads) {
    platform::testing::LogCapture log;
    launchWithMedialets();
    // The slot name comes from the module name ("iphone_News"). The screen still gets a strip, but
    // it is neither loaded nor on screen.
    EXPECT_TRUE(log.contains("the Medialets ad cache has no ad for the slot iphone_News: the strip stays empty"));
    auto screen = list();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->adManager());
    EXPECT_FALSE(screen->adManager()->adLoaded());
    EXPECT_FALSE(screen->adManager()->stripView()->superview());

    auto ad = seedAd("banner");
    // The download notification carrying the ad makes the waiting strip load it and put its view
    // into the screen's view.
    platform::NotificationCenter::defaultCenter().post(kMMNewAdDidDownloadNotification, ad);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return screen->adManager()->adLoaded(); }, 10));
    EXPECT_EQ(screen->adManager()->stripView()->superview(), screen->view());
}

TEST_F(MedialetsAdStripTest, ClosingTheScreenUnloadsTheAdsController) {
    seedAd("banner");
    // Two modules, so selecting the second tab takes the News screen off screen.
    launchWithMedialets({screen_test::feedModule("News"), screen_test::feedModule("Sports")});
    auto screen = list();
    ASSERT_TRUE(screen && screen->adManager());
    auto adView = adViewOf(screen->adManager());
    ASSERT_TRUE(adView && adView->adVC());
    auto controller = adView->adVC();
    ASSERT_TRUE(controller->loaded());

    // Leaving the screen drops its strip. The ad's controller is then unloaded, loses its ad view
    // and records MMAdExit in its event, which is read as 2.
    tabs()->setSelectedIndex(1);
    EXPECT_FALSE(screen->adManager());
    EXPECT_FALSE(controller->loaded());
    EXPECT_FALSE(controller->adView());
    EXPECT_EQ(controller->event()->numberForKey("MMAdExit").intValue(), 2);
}

}  // namespace
