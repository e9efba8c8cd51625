// The ad strip with the real Millennial client behind its adapter, against a loopback ad
// server.
#include <gtest/gtest.h>

#include "platform/foundation/settings.h"
#include "src/ads/millennial/millennial_ad_view.h"
#include "src/ads/millennial/mm_settings.h"
#include "src/app/ads/ads_view_controller.h"
#include "src/app/ads/millennial_ad_adapter.h"
#include "tests/src/app/ads/counting_strip_owner.h"
#include "tests/src/app/screens/screen_test.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

// Each test gets its own server; TearDown clears the Millennial factory registered during launch.
class MillennialAdStripTest : public screen_test::ScreenTest {
protected:
    void TearDown() override {
        AdNetworkAdapters::registerFactory("millennial", {});
        ScreenTest::TearDown();
    }
    testsupport::LoopbackHTTPServer server;
};

TEST_F(MillennialAdStripTest, TheViewFillsTheStripWhichCountsAsLoadedBeforeTheFirstPage) {
    server.route("/getAd.php5", testsupport::HTTPServerResponse::text(200, "<p>Millennial ad</p>", "text/html"));
    std::string base = server.url("/");
    // Removes the trailing slash, so the setting holds the server address without it.
    base.pop_back();
    platform::Settings::setHostValue(kMillennialAdServerURLSetting.name, base);
    LaunchServices services;
    services.registerAdNetworks = [] { registerMillennialAdAdapter(); };
    launch(screen_test::configuration({screen_test::feedModule("News")},
                                      platform::Value::dictionary({{"ad_type", "millennial"}, {"ad_tag", "28911"}})),
           std::move(services));

    auto owner = std::make_shared<CountingOwner>();
    auto strip = AdsViewController::create("Top_Stories", owner);
    ASSERT_EQ(strip->view()->subviews().size(), 1u);
    auto adView = std::dynamic_pointer_cast<MillennialAdView>(strip->view()->subviews()[0]);
    ASSERT_TRUE(adView);
    EXPECT_EQ(adView->frame(), platform::Rect(0, 0, 320, 50));
    // The strip counts as loaded as soon as it is created, yet the owner has not been told. The
    // first page from the server then tells it once.
    EXPECT_TRUE(strip->adLoaded());
    EXPECT_EQ(owner->adsReceived, 0);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return owner->adsReceived > 0; }, 10));
    EXPECT_EQ(owner->adsReceived, 1);
    bool askedWithTag = false;
    // Passes when a request to /getAd.php5 has a query that starts with the ad tag as sdkapid,
    // followed by further parameters.
    for (const auto& request : server.requests())
        if (request.path == "/getAd.php5" && request.query.find("sdkapid=28911&") == 0) askedWithTag = true;
    EXPECT_TRUE(askedWithTag);
}

}  // namespace
