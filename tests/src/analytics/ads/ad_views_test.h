// The fixture of the banner and canvas tests: a started analytics session whose start-up
// upload is over, the ad side enabled, a key window with a screen in it, and a complete
// ad block (icon, backgrounds, a tab image, a theme with its layout, hooks with ads).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/window.h"
#include "src/analytics/ads/flurry_ad_parser.h"
#include "src/analytics/flurry_ad_impression.h"
#include "tests/src/analytics/ads/ad_side_test.h"

class AdViewsTest : public AdSideTest {
protected:
    void SetUp() override {
        AdSideTest::SetUp();
        session = start();
        ASSERT_TRUE(waitForStartUpUploads());
        FlurryAPI::setAppCircleEnabled(true);
        window->makeKeyAndVisible();
        window->addSubview(screen);
    }

    // The layout of theme 1: banner 320 x 48 in portrait, 480 x 32 in landscape.
    static Writer::ThemeExtension layout() {
        Writer::ThemeExtension e{.themeId = 1};
        e.pairs = {{{320, 48}, {40, 40}, {4, 4}, {480, 32}, {28, 28}, {2, 2},
                    {50, 2}, {50, 20}, {50, 34}, {260, 18}, {260, 14}, {260, 12},
                    {40, 2}, {200, 2}, {360, 2}, {150, 28}, {150, 28}, {110, 28}}};
        e.appNameStyle.fontSize = 9;
        return e;
    }

    // Theme 1 with backgrounds 8 and 9, icon 7, tab image 10 (code 1); the hooks given on
    // ad block 3 with its ads.
    static Writer block(const std::vector<Writer::Hook>& hooks, const std::vector<Writer::Ad>& ads) {
        Writer::Theme theme{.themeId = 1, .sellMessage = "Try it", .portraitAdImageId = 8, .landscapeAdImageId = 9};
        theme.appNameStyle.fontSize = 14;
        return Writer()
            .images({{7, png(1)}, {8, png(2)}, {9, png(3)}, {10, png(4, 320, 29)}})
            .imageCodes({{10, 1}})
            .themes({theme})
            .themeExtensions({layout()})
            .hooks(hooks)
            .ads(3, ads);
    }
    static Writer homeBlock() {
        return block({{"home", 3, 1}}, {{.adId = 101, .imageId = 7}, {.adId = 102, .imageId = 7}, {.adId = 103, .imageId = 7}});
    }

    // Parses the block as this run's reply.
    static void parse(const Writer& block) {
        auto parser = FlurryAdParser::instance();
        parser->setInternetAvailable(true);
        parser->parseData(block.data());
    }

    // The results of the session's impressions, in order.
    std::vector<std::int64_t> results() const {
        std::vector<std::int64_t> out;
        for (const auto& impression : session->adLog()) out.push_back(impression->adResult().longLongValue());
        return out;
    }

    std::shared_ptr<FlurrySession> session;
    std::shared_ptr<platform::Window> window = std::make_shared<platform::Window>();
    std::shared_ptr<platform::View> screen = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480));
};
