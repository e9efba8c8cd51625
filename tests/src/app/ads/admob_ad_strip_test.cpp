// The ad strip with the real AdMob banner behind its adapter, against the loopback AdMob
// server: the strip answers as the banner's delegate, with its owner screen as the view
// controller on every system version.
#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "src/ads/admob/admob_servers.h"
#include "src/ads/admob/admob_url_download.h"
#include "src/ads/admob/admob_view.h"
#include "src/app/ads/admob_ad_adapter.h"
#include "src/app/ads/ads_view_controller.h"
#include "tests/src/app/ads/counting_strip_owner.h"
#include "tests/src/app/screens/screen_test.h"
#include "tests/support/net/admob_server.h"

namespace {

// An owner that is no screen: the strip then has no view controller to give.
struct PlainOwner : AdStripOwner {
    // Counts ad callbacks so a test can see whether an ad reached this owner.
    int adsReceived = 0;
    void adReceivedCallback() override { ++adsReceived; }
};

// Points both AdMob server settings at the loopback server, then launches the app with one feed
// module, the admob ad type and a fixed ad tag. Only the AdMob adapter is registered for this
// launch.
class AdMobAdStripTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        platform::Settings::setHostValue(kAdMobAdServerURLSetting.name, admob.baseURL());
        platform::Settings::setHostValue(kAdMobStaticServerURLSetting.name, admob.baseURL());
        LaunchServices services;
        services.registerAdNetworks = [] { registerAdMobAdAdapter(); };
        launch(screen_test::configuration({screen_test::feedModule("News")},
                                          platform::Value::dictionary({{"ad_type", "admob"}, {"ad_tag", "a14b00c0ffee"}})),
               std::move(services));
    }
    void TearDown() override {
        // The banner's icon and image downloads run on threads of their own: they end here.
        platform::RunLoop::main().runUntil([] { return AdMobURLDownload::backgroundDownloadsInFlight() == 0; }, 20);
        // An empty factory unregisters the adapter, so later tests do not get AdMob strips.
        AdNetworkAdapters::registerFactory("admob", {});
        ScreenTest::TearDown();
    }
    // Lets the banner's first request run to its end (the strip logs either outcome).
    bool runFirstRequest(platform::testing::LogCapture& log) {
        // The small clock step lets the banner's request, timed on the test clock, go out.
        clock.advance(0.01);
        return platform::RunLoop::main().runUntil(
            [&] { return received() || log.contains("since ad mob failed"); }, 10);
    }
    // Until a test sets it, only the failure message can end runFirstRequest's wait.
    std::function<bool()> received = [] { return false; };
    std::string textAd() const {
        // A text ad whose image path and click URL both point at the loopback server.
        return R"({"text":"Varnex Daily","6":"url","204":"/static/iphone/img/i.png","jsonp_url":")" +
               admob.urlFor("/click/c1") + "\"}";
    }
    testsupport::AdMobServer admob;
};

TEST_F(AdMobAdStripTest, AReceivedAdMakesTheOwnerRoomOnEverySystem) {
    admob.setAdReply(textAd());
    // The same reply is tried under each system version, since the banner's needs differ between
    // them.
    for (const char* version : {"3.1.3", "3.0", "2.2.1"}) {
        platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, version);
        platform::testing::LogCapture log;
        auto owner = std::make_shared<CountingOwner>();
        // A fresh owner per version, so its count starts at 0 each time.
        received = [owner] { return owner->adsReceived > 0; };
        auto strip = AdsViewController::create("Top_Stories", owner);
        // The strip's view holds just the banner as its one subview.
        ASSERT_EQ(strip->view()->subviews().size(), 1u);
        auto banner = std::dynamic_pointer_cast<AdMobView>(strip->view()->subviews()[0]);
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->frame(), platform::Rect(0, 0, 320, 50));
        EXPECT_TRUE(log.contains("added the admob view to the parentView"));
        ASSERT_TRUE(runFirstRequest(log)) << version;
        EXPECT_EQ(owner->adsReceived, 1) << version;
        EXPECT_TRUE(strip->adLoaded()) << version;
        EXPECT_TRUE(log.contains("my ad tag is: a14b00c0ffee"));
        EXPECT_TRUE(log.contains("<AdMob> -publisherId has been deprecated and can be deleted from your code."));
        // A view tagged 1 appears in the banner only once an ad was shown.
        EXPECT_TRUE(banner->viewWithTag(1)) << version;
    }
    // Every request's query begins with the ad tag as its first parameter.
    for (const auto& request : admob.adRequests()) EXPECT_EQ(request.query.find("s=a14b00c0ffee&"), 0u) << request.query;
}

TEST_F(AdMobAdStripTest, AFailureIsOnlyLogged) {
    // An empty reply makes the banner's request fail.
    admob.setAdReply("");
    platform::testing::LogCapture log;
    auto owner = std::make_shared<CountingOwner>();
    auto strip = AdsViewController::create("Top_Stories", owner);
    ASSERT_TRUE(runFirstRequest(log));
    EXPECT_TRUE(log.contains("showing backup ad view since ad mob failed."));
    EXPECT_EQ(owner->adsReceived, 0);
    EXPECT_FALSE(strip->adLoaded());
}

TEST_F(AdMobAdStripTest, WithoutAViewControllerOnlyOldSystemsGetAnAd) {
    admob.setAdReply(textAd());
    struct Case {
        const char* version;
        bool gotAd;
    };
    // With an owner that is no screen, the 3.x versions refuse for want of a view controller and
    // log why, while 2.2.1 still gets its ad.
    for (const Case& c : {Case{"3.1.3", false}, Case{"3.0", false}, Case{"2.2.1", true}}) {
        platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, c.version);
        platform::testing::LogCapture log;
        auto owner = std::make_shared<PlainOwner>();
        received = [owner] { return owner->adsReceived > 0; };
        auto strip = AdsViewController::create("Top_Stories", owner);
        ASSERT_TRUE(runFirstRequest(log)) << c.version;
        EXPECT_EQ(owner->adsReceived, c.gotAd ? 1 : 0) << c.version;
        EXPECT_EQ(log.contains("The AdMob SDK requires a valid view controller"), !c.gotAd) << c.version;
    }
}

}  // namespace
