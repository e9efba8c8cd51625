// The ad strip with the real Google ad library behind its adapter, against a loopback
// script host and ad server: the ad in the strip, the owner told when the ad document has
// loaded, and a click opening the website view over the owner's screen.
#include <gtest/gtest.h>

#include "platform/foundation/settings.h"
#include "src/ads/google/gad_ad_view.h"
#include "src/ads/google/gad_settings.h"
#include "src/ads/google/gad_website_view_controller.h"
#include "src/ads/google/gad_website_view_controller_private.h"
#include "src/app/ads/ads_view_controller.h"
#include "src/app/ads/google_ad_adapter.h"
#include "src/app/screens/feed_list/feed_view_controller.h"
#include "tests/src/app/ads/counting_strip_owner.h"
#include "tests/src/app/screens/screen_test.h"
#include "tests/support/net/loopback_http_server.h"

namespace {

using testsupport::HTTPServerResponse;

class GoogleAdStripTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        server.route("/pagead/afma_load_ads.js",
                     HTTPServerResponse::text(200, "location.href = 'gmsg://x/loadAdURL?src=" + server.url("/ad") + "';",
                                              "text/javascript"));
        server.route("/ad", HTTPServerResponse::text(200, "<body><a href='" + server.url("/landing") + "'>Visit</a></body>",
                                                     "text/html"));
        server.route("/landing", HTTPServerResponse::text(200, "<p>Landing</p>", "text/html"));
        platform::Settings::setHostValue(kGoogleScriptBaseURLSetting.name, server.url(""));
        platform::Settings::setHostValue(kGoogleAdBaseURLSetting.name, server.url("/"));
        platform::Settings::setHostValue(kGoogleSearchHostSetting.name, "127.0.0.1");
    }
    void TearDown() override {
        // Clears the factories for both types the tests launch with, so the real Google adapter
        // does not carry over into other tests.
        for (const char* type : {"dart", "google_adsense"}) AdNetworkAdapters::registerFactory(type, {});
        ScreenTest::TearDown();
    }
    void launchWithGoogle(const char* adType) {
        LaunchServices services;
        // The adapter is registered from inside launch through the services hook, not by the
        // fixture.
        services.registerAdNetworks = [] { registerGoogleAdAdapter(); };
        launch(screen_test::configuration({screen_test::feedModule("News")},
                                          platform::Value::dictionary({{"ad_type", adType}, {"ad_tag", "site-tag"}})),
               std::move(services));
    }
    // Returns the GADAdView only when it is the strip's sole subview, and null otherwise.
    static std::shared_ptr<GADAdView> adViewOf(const std::shared_ptr<AdStrip>& strip) {
        auto views = strip->stripView()->subviews();
        return views.size() == 1 ? std::dynamic_pointer_cast<GADAdView>(views[0]) : nullptr;
    }

    testsupport::LoopbackHTTPServer server;
};

TEST_F(GoogleAdStripTest, BothGoogleTypesPutTheAdInTheStripAndTellTheOwnerOnceItsDocumentLoaded) {
    for (const char* type : {"dart", "google_adsense"}) {
        SCOPED_TRACE(type);
        launchWithGoogle(type);
        auto owner = std::make_shared<CountingOwner>();
        auto strip = AdsViewController::create("Top_Stories", owner);
        auto adView = adViewOf(strip);
        ASSERT_TRUE(adView);
        EXPECT_EQ(adView->frame(), platform::Rect(0, 0, 320, 50));
        // Unlike Millennial, the strip starts out not loaded. It becomes loaded only once the
        // owner has been told the document loaded.
        EXPECT_FALSE(strip->adLoaded());
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return owner->adsReceived > 0; }, 10));
        EXPECT_TRUE(strip->adLoaded());
        EXPECT_NE(adView->html().find("Visit"), std::string::npos);
    }
}

TEST_F(GoogleAdStripTest, AClickOpensTheWebsiteViewOverTheOwnersScreenAndDoneBringsTheListBack) {
    launchWithGoogle("dart");
    // The list's own strip is created during launch. Waiting on it below covers both its creation
    // and its ad load.
    auto list = std::dynamic_pointer_cast<FeedViewController>(navigationAt(0)->topViewController());
    ASSERT_TRUE(list);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return list->adManager() && list->adManager()->adLoaded(); }, 10));
    auto adView = adViewOf(list->adManager());
    ASSERT_TRUE(adView);
    // The click returns false, so the ad view keeps its page. The landing page opens in a
    // GADWebsiteViewController presented modally over the tabs.
    EXPECT_FALSE(adView->webView()->clickLink(server.url("/landing")));

    auto site = std::dynamic_pointer_cast<GADWebsiteViewController>(tabs()->modalViewController());
    ASSERT_TRUE(site);
    EXPECT_EQ(site->view()->superview(), app.window);
    // The covered list drops its strip and gets a new one once the modal is gone.
    EXPECT_EQ(list->adManager(), nullptr);  // the list went off screen, and its strip with it
    auto web = site->worker().webView();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !web->isLoading() && web->page().text().find("Landing") != std::string::npos; }, 10));

    // done() dismisses the modal. The wait then covers that dismissal.
    site->worker().done();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return tabs()->modalViewController() == nullptr; }, 10));
    EXPECT_EQ(site->view()->superview(), nullptr);
    EXPECT_TRUE(list->adManager());
}

}  // namespace
