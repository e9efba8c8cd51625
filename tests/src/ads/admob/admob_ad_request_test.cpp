// The ad request: the road to it (view-controller check, icons, then the GET) and its
// query parameters.
#include "platform/device/audio_session.h"
#include "platform/device/device.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/settings.h"
#include "platform/ui/application.h"
#include "src/ads/admob/admob_image_cache.h"
#include "src/ads/admob/admob_last_click.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

// Builds on BannerTest's manual clock, recording host delegate and loopback server, and adds a
// delegate wrapper around that same host, so each field a test sets on host shapes the next ad
// built by paramsFor.
class AdRequestTest : public BannerTest {
protected:
    // The parameters a new ad of `format` and `size` would send, as text.
    platform::Value paramsFor(int format, platform::Size size = {320, 48}) {
        auto ad = AdMobAd::initWithAdFormat(format);
        ad->setDelegate(wrapper);
        ad->setSize(size);
        // No request is made, so the server sees nothing from these ads. Passing true lets the
        // saved last click go into the parameters as pub_data[sc], which the last-click test
        // reads.
        return ad->buildParamsWithLastClickInfo(true);
    }
    // Built once per test with the host and an empty second argument. Every ad from paramsFor asks
    // this wrapper for its answers.
    std::shared_ptr<AdMobDelegateWrapper> wrapper = AdMobDelegateWrapper::create(host, {});
};

// Keys come back in the dictionary's own iteration order. The order checks below take that order
// to be the order the parameters were added in.
std::vector<std::string> keysOf(const platform::Value& params) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : params.asDictionary()) keys.push_back(key);
    return keys;
}

// A first banner must load the five browser and close icons before it asks for an ad. A second
// banner finds them cached and goes straight to the ad request.
TEST_F(AdRequestTest, TheIconsAreFetchedFirstThenTheAdIsAskedFor) {
    admob.setAdReply(textAdReply(admob));
    auto banner = newBanner();
    ASSERT_TRUE(runUntilEvents(1));
    EXPECT_EQ(host->events, std::vector<std::string>{"received"});

    std::vector<std::string> paths;
    for (const auto& request : admob.server().requests())
        if (request.path.find("/i18n/") == std::string::npos) paths.push_back(request.path);
    ASSERT_GE(paths.size(), 6u);
    std::vector<std::string> icons(paths.begin(), paths.begin() + 5);
    // The five icons are compared after sorting, so their order among themselves is free. Only
    // their place ahead of /ad_source.php is checked.
    std::sort(icons.begin(), icons.end());
    EXPECT_EQ(icons, (std::vector<std::string>{"/static/iphone/browser/back.png", "/static/iphone/browser/back_disable.png",
                                                "/static/iphone/browser/forward.png",
                                                "/static/iphone/browser/forward_disable.png", "/static/iphone/img/close.png"}));
    EXPECT_EQ(paths[5], "/ad_source.php");
    // The close icon sitting in the shared cache is what lets the second banner skip the icon
    // fetches.
    EXPECT_TRUE(AdMobImageCache::sharedCache()->imageIsInCache("close"));

    // Icons already cached: the next banner goes straight to the ad request.
    std::size_t before = admob.server().requestCount();
    auto second = newBanner();
    // Host events pile up across both banners, so a count of 2 means the second banner has
    // reported.
    ASSERT_TRUE(runUntilEvents(2));
    auto requests = admob.server().requests();
    std::vector<std::string> later;
    for (std::size_t i = before; i < requests.size(); ++i)
        if (requests[i].path.find("/static/iphone/browser/") != std::string::npos) later.push_back(requests[i].path);
    EXPECT_TRUE(later.empty());
}

// The first eight query pairs are compared as an exact sequence, so both their values and their
// order matter.
TEST_F(AdRequestTest, TheQueryCarriesItsParametersInOrder) {
    admob.setAdReply(textAdReply(admob));
    auto banner = newBanner();
    ASSERT_TRUE(runUntilEvents(1));
    // Index 0 is the first ad request, whatever icon or other requests came before it.
    auto query = queryOf(0);
    ASSERT_GE(query.size(), 8u);
    std::vector<std::pair<std::string, std::string>> head(query.begin(), query.begin() + 8);
    // With the fixture's defaults, "audio" is "0" and "so" is "p". The orientation test shows "so"
    // turning to "l" in landscape.
    EXPECT_EQ(head, (std::vector<std::pair<std::string, std::string>>{{"s", "a1496ced2842262"}, {"f", "jsonp"},
                                                                       {"v", "20100614-iSDK-5096df531ccfaf53"},
                                                                       {"ex", "1"}, {"client_sdk", "1"},
                                                                       {"ad_type", "bar"}, {"audio", "0"}, {"so", "p"}}));
    // These pairs are checked only for presence, because their position after the fixed head is
    // not asserted.
    auto has = [&](const std::string& key, const std::string& value) {
        return std::find(query.begin(), query.end(), std::make_pair(key, value)) != query.end();
    };
    // These are the same bundle identifier and display name that AdMobAppData reads from the test
    // Info.plist.
    EXPECT_TRUE(has("pub_data[identifier]", "com.example.varnex.tests"));
    EXPECT_TRUE(has("pub_data[display_name]", "Varnex Tests"));
    EXPECT_TRUE(has("l", "en"));
}

// The device's audio route setting maps to a code. Headphone and Headset give 1, HeadsetInOut
// gives 4, and Speaker, "(none)" and an unreadable route all give 0.
TEST_F(AdRequestTest, TheAudioFieldNamesTheKindOfRouteTheSoundTakes) {
    struct Case {
        const char* route;  // the device's audio route ("(failure)": it cannot be read)
        const char* audio;
    };
    for (Case c : {Case{"Headphone", "1"}, Case{"Headset", "1"}, Case{"HeadsetInOut", "4"}, Case{"Speaker", "0"},
                   Case{"", "2"}, Case{"(none)", "0"}, Case{"(failure)", "0"}}) {
        // The route is set before each new ad, because every paramsFor call reads it afresh. The
        // streamed c.route names the failing case.
        platform::Settings::setHostValue(platform::kAudioRouteSetting.name, c.route);
        EXPECT_EQ(paramsFor(kAdMobFormatBar)["audio"].description(), c.audio) << c.route;
    }
}

// A full-screen ad adds event=4 and a view ad adds its size as dim. Each of those fields must come
// right after ad_type, and a bar adds neither.
TEST_F(AdRequestTest, EachFormatNamesItselfAndAddsItsOwnField) {
    struct Case {
        int format;
        platform::Size size;
        const char* adType;
        const char* extraKey;
        const char* extraValue;
    };
    const Case cases[] = {
        {kAdMobFormatBar, {320, 48}, "bar", nullptr, nullptr},
        {kAdMobFormatFullScreen, {320, 480}, "full_screen", "event", "4"},
        {kAdMobFormatView, {300, 250}, "view", "dim", "300x250"},
        {kAdMobFormatView, {1024, 90}, "view", "dim", "1.02e+03x90"},
    };
    for (const auto& c : cases) {
        platform::Value params = paramsFor(c.format, c.size);
        EXPECT_EQ(params["ad_type"].description(), c.adType);
        // event may appear only for full-screen ads, and on the next line dim only for view ads.
        EXPECT_FALSE(c.format != kAdMobFormatFullScreen && params.contains("event"));
        EXPECT_FALSE(c.format != kAdMobFormatView && params.contains("dim"));
        if (c.extraKey) {
            EXPECT_EQ(params[c.extraKey].description(), c.extraValue) << c.adType;
            // The format's own field follows "ad_type".
            auto keys = keysOf(params);
            auto at = std::find(keys.begin(), keys.end(), "ad_type");
            ASSERT_NE(at, keys.end());
            EXPECT_EQ(*(at + 1), c.extraKey);
        }
    }
}

// Location goes out only when the latitude and longitude are both known and not near (0, 0). Its
// timestamp goes out only alongside it. The other answers follow in a fixed order.
TEST_F(AdRequestTest, TheDemographicsGoOnlyWhereTheyMeanSomething) {
    struct Case {
        const char* name;
        std::optional<double> latitude, longitude;
        std::optional<platform::Date> timestamp;
        std::optional<std::string> coord, coordTimestamp;
    };
    const Case cases[] = {
        {"near (0, 0) is no location", 0.0005, -0.0009, platform::Date{100}, std::nullopt, std::nullopt},
        {"one axis away from 0", 0.002, 0, std::nullopt, "0.002000,0.000000", std::nullopt},
        {"a timestamp without location", std::nullopt, std::nullopt, platform::Date{100}, std::nullopt, std::nullopt},
        {"only a latitude", 51.5, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"location and timestamp", 51.5, -0.125, platform::Date{1276500000.5}, "51.500000,-0.125000", "1276500000.500000"},
    };
    for (const auto& c : cases) {
        // All three answers are overwritten on each case, so no value leaks from the case before.
        host->latitude = c.latitude;
        host->longitude = c.longitude;
        host->timestamp = c.timestamp;
        platform::Value params = paramsFor(kAdMobFormatBar);
        EXPECT_EQ(params.contains("d[coord]"), c.coord.has_value()) << c.name;
        if (c.coord) {
            EXPECT_EQ(params["d[coord]"].description(), *c.coord) << c.name;
        }
        EXPECT_EQ(params.contains("d[coord_timestamp]"), c.coordTimestamp.has_value()) << c.name;
        if (c.coordTimestamp) {
            EXPECT_EQ(params["d[coord_timestamp]"].description(), *c.coordTimestamp) << c.name;
        }
    }

    // Location is cleared so that only the non-location answers are checked in this second part.
    host->latitude = host->longitude = std::nullopt;
    host->postal = "94107";
    host->area = "415";
    host->genderAnswer = "f";
    host->birth = platform::Date{315532800};  // 1980-01-01 UTC
    host->keywordsAnswer = "news sport";
    host->search = "weather";
    platform::Value params = paramsFor(kAdMobFormatBar);
    auto keys = keysOf(params);
    auto at = std::find(keys.begin(), keys.end(), "d[pc]");
    ASSERT_NE(at, keys.end());
    // The seven keys must stand next to each other in exactly this order, starting at d[pc].
    // Language "l" and "search" sit between d[dob] and "k".
    EXPECT_EQ(std::vector<std::string>(at, at + 7),
              (std::vector<std::string>{"d[pc]", "d[ac]", "d[gender]", "d[dob]", "l", "search", "k"}));
    // The date of birth is written as year, month and day digits with no separators.
    EXPECT_EQ(params["d[dob]"].description(), "19800101");
    EXPECT_EQ(params["k"].description(), "news sport");
}

TEST_F(AdRequestTest, ATestDeviceAsksForTestAds) {
    // This identifier is the one the test-device list must contain for test ads to be asked for.
    platform::Settings::setHostValue(platform::kDeviceIdentifierSetting.name, "0123456789abcdef");
    host->testAction = "video";
    EXPECT_FALSE(paramsFor(kAdMobFormatBar).contains("m"));  // no test devices

    // The identifier may sit anywhere in the list; here it is second.
    host->devices = std::vector<std::string>{"another", "0123456789abcdef"};
    platform::Value params = paramsFor(kAdMobFormatBar);
    EXPECT_EQ(params["m"].description(), "test");
    // test_action carries the host's answer only when the device is a test device.
    EXPECT_EQ(params["test_action"].description(), "video");

    host->devices = std::vector<std::string>{"another"};
    params = paramsFor(kAdMobFormatBar);
    // testAction is still "video" here, yet with the identifier gone from the list neither field
    // is sent.
    EXPECT_FALSE(params.contains("m"));
    EXPECT_FALSE(params.contains("test_action"));
}

// A saved click is reported as its id and its seconds since saving, both to two decimals. A set
// engagement interval is appended as a third field. Reading the click deletes its file, so it goes
// out only once.
TEST_F(AdRequestTest, TheLastClickIsReportedOnceWithItsEngagement) {
    AdMobLastClick::save("abc");
    // The 12.5 s moved here becomes the second field, "12.50".
    clock.advance(12.5);
    AdMobLastClick::setEngagementInterval(3.25);
    EXPECT_EQ(paramsFor(kAdMobFormatBar)["pub_data[sc]"].description(), "abc,12.50,3.25");
    // The file is gone after one build, which is why the very next build has no pub_data[sc].
    EXPECT_FALSE(platform::fileExists(AdMobLastClick::path()));
    EXPECT_FALSE(paramsFor(kAdMobFormatBar).contains("pub_data[sc]"));

    AdMobLastClick::save("abc");
    clock.advance(12.5);
    // The 3.25 engagement set earlier does not carry over to a newly saved click, so only two
    // fields are sent.
    EXPECT_EQ(paramsFor(kAdMobFormatBar)["pub_data[sc]"].description(), "abc,12.50");
}

// The first parameters built in a launch carry no stats. The second carries the count 2 and the
// 7.25 s the clock moved before it, with six decimals. A relaunch starts the count again.
TEST_F(AdRequestTest, StatisticsStartWithTheSecondRequestOfALaunch) {
    platform::Value first = paramsFor(kAdMobFormatBar);
    EXPECT_FALSE(first.contains("stats[reqs]"));
    EXPECT_FALSE(first.contains("stats[time]"));
    clock.advance(7.25);
    platform::Value second = paramsFor(kAdMobFormatBar);
    EXPECT_EQ(second["stats[reqs]"].description(), "2");
    EXPECT_EQ(second["stats[time]"].description(), "7.250000");

    home.relaunch();
    EXPECT_FALSE(paramsFor(kAdMobFormatBar).contains("stats[reqs]"));
}

TEST_F(AdRequestTest, ClassesInTheProcessAndTheOrientationAreReported) {
    EXPECT_FALSE(paramsFor(kAdMobFormatBar).contains("pub_data[ar]"));
    // Only a class registered under the name matters here. The factories' values are never used.
    platform::ClassRegistry::registerClass<int>("ARRollerView", [] { return std::make_shared<int>(1); });
    platform::ClassRegistry::registerClass<int>("TapjoyConnect", [] { return std::make_shared<int>(2); });
    platform::Application::sharedApplication()->setStatusBarOrientation(platform::InterfaceOrientation::LandscapeRight);
    platform::Value params = paramsFor(kAdMobFormatBar);
    // Both classes are unregistered before any assertion, so a failing check cannot leave them
    // registered for later tests.
    platform::ClassRegistry::unregisterClass("ARRollerView");
    platform::ClassRegistry::unregisterClass("TapjoyConnect");
    EXPECT_EQ(params["pub_data[ar]"].description(), "1");
    EXPECT_EQ(params["pub_data[tj]"].description(), "1");
    // LandscapeRight turns the orientation field from its default "p" into "l".
    EXPECT_EQ(params["so"].description(), "l");
}

TEST_F(AdRequestTest, ADelegateWithoutAPublisherIdStillAsksWithAnEmptyOne) {
    host->publisher = std::nullopt;
    // The capture must exist before the parameters are built, to catch the message logged while
    // "s" is filled in.
    platform::testing::LogCapture log;
    EXPECT_EQ(paramsFor(kAdMobFormatBar)["s"].description(), "");
    EXPECT_TRUE(log.contains("<AdMob> Must implement required method -publisherIdForAd:(AdMobView *)adView in your delegate."));
}

}  // namespace
}  // namespace admob_test
