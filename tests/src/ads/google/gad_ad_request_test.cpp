/*
 * Checks how a Google ad request is validated and built, using controllers made by GoogleAdTest's
 * makeController. loadGoogleAd validates the attributes, sizes and paints the view, and keeps
 * pending attributes. buildRequestDictionary then gives the request (also kept as currentRequest),
 * and adjustedAttributesForJSON adds signals and rewrites values for the page. Host settings, user
 * defaults, reachability, the timing manager and the class registry are set before a load to steer
 * what the request carries. The last tests check the JSON text GADUtilities writes and that it
 * parses back.
 */
#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/log.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/network_reachability.h"
#include "platform/ui/color_value.h"
#include "platform/ui/screen.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "src/ads/google/gad_request_error.h"
#include "src/ads/google/gad_settings.h"
#include "src/ads/google/gad_timing_manager.h"
#include "src/ads/google/gad_utilities.h"
#include "src/ads/google/gan_global_store.h"
#include "src/formats/json_deserializer.h"
#include "tests/src/ads/google/google_test.h"

namespace {

using platform::Value;

// These are the four attributes AdSense validation requires; entries in extra are added or replace
// them.
Value adSense(std::initializer_list<std::pair<std::string, Value>> extra = {}) {
    Value attributes = Value::dictionary({{"client", "ca-mb-app-pub-1"}, {"cn", "Co"}, {"an", "App"}, {"msid", "123"}});
    for (const auto& [key, value] : extra) attributes.set(key, value);
    return attributes;
}

// Keys come back in the dictionary's own order, which the banner test compares exactly.
std::vector<std::string> keysOf(const Value& dictionary) { return dictionary.asDictionary().keys(); }

// ---- Validation

struct ValidationCase {
    const char* name;
    Value attributes;
    long code;  // 0: valid
    // This is the adRequest kind expected after the load: 0 when the request is rejected, 1 for
    // AdSense, 2 for AdSense audio and 3 for DoubleClick.
    int kind;
    const char* text;
};

class GADRequestValidation : public GoogleAdTest, public ::testing::WithParamInterface<ValidationCase> {};

// Only the first fault is reported. Its description is prefixed "Request Error: ", and each
// attribute passed in is copied into the error's userInfo. A valid request instead keeps its
// attributes unchanged as adRequestAttributes.
TEST_P(GADRequestValidation, AnswersTheFirstFaultWithItsCodeTextAndAttributes) {
    const auto& c = GetParam();
    auto ad = makeController();
    ad->loadGoogleAd(c.attributes);
    EXPECT_EQ(ad->worker().adRequest(), c.kind);
    if (c.code == 0) {
        EXPECT_TRUE(delegate->failures.empty());
        EXPECT_EQ(ad->worker().adRequestAttributes(), c.attributes);
        return;
    }
    ASSERT_EQ(delegate->failures.size(), 1u);
    const platform::Error& error = delegate->failures[0];
    EXPECT_EQ(error.domain, "com.google.ads");
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.localizedDescription(), std::string("Request Error: ") + c.text);
    for (const auto& [key, value] : c.attributes.asDictionary()) EXPECT_EQ(error.userInfo[key], value) << key;
    EXPECT_TRUE(ad->worker().spinner()->isHidden());
}

std::string validationName(const ::testing::TestParamInfo<ValidationCase>& info) { return info.param.name; }

// Faults are checked in this order: no client or keyname (1), no company or app name (2), no store
// id (3), and a size profile not in lower case (4). A client alongside "k" still makes the request
// AdSense.
INSTANTIATE_TEST_SUITE_P(
    Table, GADRequestValidation,
    ::testing::Values(
        ValidationCase{"Nothing", Value::dictionary({{"x", "1"}}), 1, 0,
                       "One of kGADAdSenseClientID or kGADDoubleClickKeyname is required"},
        ValidationCase{"NoAppNameNorStoreId", Value::dictionary({{"client", "c"}, {"cn", "Co"}}), 2, 0,
                       "Both kGADAdSenseCompanyName and kGADAdSenseAppName are required"},
        ValidationCase{"NoStoreId", Value::dictionary({{"client", "c"}, {"cn", "Co"}, {"an", "App"}}), 3, 0,
                       "An Application Apple ID is required"},
        ValidationCase{"UpperCaseSizeProfile", Value::dictionary({{"k", "tag"}, {"sp", "XL"}}), 4, 0,
                       "kGADDoubleClickSizeProfile value must be one of xl, l, m, s, or t"},
        ValidationCase{"DoubleClick", Value::dictionary({{"k", "tag"}, {"sp", "t"}}), 0, 3, ""},
        ValidationCase{"AdSense", adSense(), 0, 1, ""},
        // An "audio" made at run time asks for audio as much as the constant does.
        ValidationCase{"AdSenseAudio", adSense({{"ad_type", std::string("aud") + "io"}}), 0, 2, ""},
        ValidationCase{"ClientWinsOverKey", adSense({{"k", "tag"}}), 0, 1, ""}),
    validationName);

// Codes 5, 6 and 7 have their own texts, and an error made for code 7 carries exactly one userInfo
// entry.
TEST(GADRequestErrorText, OtherCodesAreInvalidRequests) {
    EXPECT_EQ(GADRequestError::localizedStringForErrorCode(5), "No matching ad");
    EXPECT_EQ(GADRequestError::localizedStringForErrorCode(6), "Ads requests while application is inactive are ignored");
    EXPECT_EQ(GADRequestError::localizedStringForErrorCode(7), "Invalid Google Ad request.");
    EXPECT_EQ(GADRequestError::errorWithCodeRequest(7).userInfo.count(), 1u);
}

// ---- The load's own effects

using GADRequestTest = GoogleAdTest;

TEST_F(GADRequestTest, AValidLoadSizesThePaintsAndWaitsForItsScript) {
    auto ad = makeController();
    // A valid load sizes the view to the 320x50 banner and paints color_bg, given as a hex string
    // or a colour value. A string that is no colour leaves black.
    ad->loadGoogleAd(Value::dictionary({{"k", "tag"}, {"color_bg", "FF0000"}}));
    EXPECT_EQ(ad->view()->bounds(), (platform::Rect{0, 0, 320, 50}));
    EXPECT_EQ(ad->view()->backgroundColor(), platform::Color::redColor());
    EXPECT_EQ(ad->worker().pendingAdAttributes()["k"], Value("tag"));

    ad->loadGoogleAd(Value::dictionary({{"k", "tag"}, {"color_bg", "not a colour"}}));
    EXPECT_EQ(ad->view()->backgroundColor(), platform::Color::blackColor());
    ad->loadGoogleAd(Value::dictionary({{"k", "tag"}, {"color_bg", platform::ColorValue::make(platform::Color::blueColor())}}));
    EXPECT_EQ(ad->view()->backgroundColor(), platform::Color::blueColor());
}

TEST_F(GADRequestTest, AdSenseDefaultsGiveWayToTheCallersColours) {
    auto ad = makeController();
    // AdSense fills in black background and border and white link and text, but keeps the caller's
    // color_url. adRequestAttributes holds only what the caller passed.
    ad->loadGoogleAd(adSense({{"color_url", "0000FF"}}));
    const Value& pending = ad->worker().pendingAdAttributes();
    EXPECT_EQ(pending["color_bg"], Value("000000"));
    EXPECT_EQ(pending["color_border"], Value("000000"));
    EXPECT_EQ(pending["color_link"], Value("FFFFFF"));
    EXPECT_EQ(pending["color_text"], Value("FFFFFF"));
    EXPECT_EQ(pending["color_url"], Value("0000FF"));
    EXPECT_EQ(ad->worker().adRequestAttributes(), adSense({{"color_url", "0000FF"}}));
    EXPECT_EQ(ad->view()->backgroundColor(), platform::Color::blackColor());
}

// ---- The request dictionary

TEST_F(GADRequestTest, ADoubleClickBannerRequestHoldsExactlyTheTagAndTheLibrarysKeys) {
    // The signal "sig=XYZ" is added only by adjustedAttributesForJSON, as the key "sig". The built
    // request and currentRequest hold exactly the five keys, in this order.
    signals->requestSignal = "sig=XYZ";
    auto ad = makeController();
    ad->loadGoogleAd(Value::dictionary({{"k", "tag"}}));
    Value request = ad->worker().buildRequestDictionary(ad->worker().pendingAdAttributes());
    EXPECT_EQ(keysOf(request), (std::vector<std::string>{"k", "app_name", "js", "format", "platform"}));
    EXPECT_EQ(request["app_name"], Value("1.0.iphone.com.example.varnex.tests"));
    EXPECT_EQ(request["js"], Value("afma-sdk-i-v3.0"));
    EXPECT_EQ(request["format"], Value("320x50_mb"));
    EXPECT_EQ(request["platform"], Value("iPhone"));
    EXPECT_EQ(ad->currentRequest(), request);

    Value adjusted = ad->worker().adjustedAttributesForJSON(request);
    EXPECT_EQ(adjusted["sig"], Value("XYZ"));
    EXPECT_EQ(adjusted.count(), 6u);
    EXPECT_FALSE(ad->currentRequest().contains("sig"));
}

TEST_F(GADRequestTest, OtherSizesAskForTheAdSenseFormat) {
    auto ad = makeController();
    // Sizes other than the banner use the "_as" suffix, so 300x250 gives "300x250_as".
    ad->setAdSize({300, 250});
    ad->loadGoogleAd(Value::dictionary({{"k", "tag"}}));
    EXPECT_EQ(ad->worker().buildRequestDictionary(ad->worker().pendingAdAttributes())["format"], Value("300x250_as"));
}

TEST_F(GADRequestTest, RequestSignalsWithoutAValueAreNotSent) {
    auto ad = makeController();
    ad->loadGoogleAd(Value::dictionary({{"k", "tag"}}));
    // A signal with no "=" or with an empty value adds nothing, while "=x", with an empty name,
    // still adds a key, giving two entries.
    for (const char* signal : {"novalue", "empty=", "=x"}) {
        signals->requestSignal = signal;
        Value adjusted = ad->worker().adjustedAttributesForJSON(Value::dictionary({{"k", "tag"}}));
        EXPECT_EQ(adjusted.count(), std::string(signal) == "=x" ? 2u : 1u) << signal;
    }
}

struct AdTestCase {
    const char* name;
    Value extra;       // attributes beyond the required ones
    const char* sent;  // the "adtest" sent, "" for none
    bool isTest;
};

class GADAdTestSwitch : public GoogleAdTest, public ::testing::WithParamInterface<AdTestCase> {};

TEST_P(GADAdTestSwitch, DecidesTheTestFlagAndWhatIsSent) {
    const auto& c = GetParam();
    auto ad = makeController();
    Value attributes = adSense();
    for (const auto& [key, value] : c.extra.asDictionary()) attributes.set(key, value);
    ad->loadGoogleAd(attributes);
    Value adjusted = ad->worker().adjustedAttributesForJSON(ad->worker().buildRequestDictionary(attributes));
    if (*c.sent) EXPECT_EQ(adjusted["adtest"], Value(c.sent));
    else EXPECT_FALSE(adjusted.contains("adtest"));
    EXPECT_EQ(ad->worker().isTestAd(), c.isTest);
}

// A store id of "0" turns test mode on. adtest "No" or the number 0 sends "off" and is not a test,
// while other text sends "on". With no adtest, nothing is sent, yet the ad still counts as a test.
INSTANTIATE_TEST_SUITE_P(Table, GADAdTestSwitch,
                         ::testing::Values(AdTestCase{"StoreIdZero", Value::dictionary({{"msid", "0"}}), "on", true},
                                           AdTestCase{"No", Value::dictionary({{"adtest", "No"}}), "off", false},
                                           AdTestCase{"Absent", Value::dictionary(), "", true},
                                           AdTestCase{"NumberZero", Value::dictionary({{"adtest", 0}}), "off", false},
                                           AdTestCase{"OtherText", Value::dictionary({{"adtest", "maybe"}}), "on", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The keyword loses its apostrophe, the channel array is joined with "+", and medium true becomes
// adsafe=medium.
TEST_F(GADRequestTest, KeywordsChannelsAndMediumAreRewrittenForThePage) {
    auto ad = makeController();
    Value attributes = adSense({{"kw", "cat's toys"},
                                {"channel", Value::array({"one", "two", "three"})},
                                {"medium", true}});
    ad->loadGoogleAd(attributes);
    Value adjusted = ad->worker().adjustedAttributesForJSON(ad->worker().buildRequestDictionary(attributes));
    EXPECT_EQ(adjusted["kw"], Value("cats toys"));
    EXPECT_EQ(adjusted["channel"], Value("one+two+three"));
    EXPECT_EQ(adjusted["adsafe"], Value("medium"));
    EXPECT_FALSE(adjusted.contains("medium"));
    // currentRequest keeps what was built before the adjustments.
    EXPECT_EQ(ad->currentRequest()["kw"], Value("cat's toys"));
}

struct LanguageCase {
    Value languages;
    const char* hl;  // "" for none
};

class GADRequestLanguage : public GoogleAdTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(GADRequestLanguage, MapsTheFirstPreferredLanguage) {
    platform::UserDefaults::standardUserDefaults()->setObjectForKey(GetParam().languages, "AppleLanguages");
    auto ad = makeController();
    ad->loadGoogleAd(adSense());
    Value request = ad->worker().buildRequestDictionary(adSense());
    if (*GetParam().hl) EXPECT_EQ(request["hl"], Value(GetParam().hl));
    else EXPECT_FALSE(request.contains("hl"));
}

// Only the first preferred language counts: zh-Hans gives zh-CN, zh-Hant zh-TW, pt pt-BR, nb "no",
// and others pass through as they are. An empty first entry or an empty list sends no "hl".
INSTANTIATE_TEST_SUITE_P(Table, GADRequestLanguage,
                         ::testing::Values(LanguageCase{Value::array({"zh-Hans", "en"}), "zh-CN"},
                                           LanguageCase{Value::array({"zh-Hant"}), "zh-TW"},
                                           LanguageCase{Value::array({"pt"}), "pt-BR"},
                                           LanguageCase{Value::array({"nb"}), "no"},
                                           LanguageCase{Value::array({"fr", "en"}), "fr"},
                                           LanguageCase{Value::array({""}), ""},
                                           LanguageCase{Value::array(), ""}));

TEST_F(GADRequestTest, WithoutStoredLanguagesTheDevicesPreferenceIsUsed) {
    // With no AppleLanguages stored, the device's languages setting is used and its first entry,
    // "de", is sent.
    platform::Settings::setHostValue(platform::kLanguagesSetting.name, "de,en");
    auto ad = makeController();
    ad->loadGoogleAd(adSense());
    EXPECT_EQ(ad->worker().buildRequestDictionary(adSense())["hl"], Value("de"));
}

TEST_F(GADRequestTest, TheDeviceIdentifierGoesWithAdSenseOnly) {
    platform::Settings::setHostValue(platform::kDeviceIdentifierSetting.name, "abc");
    auto ad = makeController();
    ad->loadGoogleAd(adSense());
    Value request = ad->worker().buildRequestDictionary(adSense());
    // "muid" is a 22-character value made from the device identifier and is sent only with
    // AdSense; the DoubleClick request below omits it.
    EXPECT_EQ(request["muid"], Value("kAFQmDzST7DWlj99KOF_cg"));
    EXPECT_EQ(request["muid"].stringValue().size(), 22u);

    ad->loadGoogleAd(Value::dictionary({{"k", "tag"}}));
    EXPECT_FALSE(ad->worker().buildRequestDictionary(Value::dictionary({{"k", "tag"}})).contains("muid"));
}

TEST_F(GADRequestTest, TheNetworkIsTheSearchHostsReachability) {
    platform::Settings::setHostValue(kGoogleSearchHostSetting.name, "search.test");
    auto ad = makeController();
    ad->loadGoogleAd(adSense());
    using N = platform::NetworkReachability::Network;
    // WiFi sends "wi", carrier "ed", and offline sends no "net" key at all.
    for (auto [network, net] : {std::pair{N::WiFi, "wi"}, std::pair{N::Carrier, "ed"}, std::pair{N::Offline, ""}}) {
        platform::NetworkReachability::setNetwork(network);
        Value request = ad->worker().buildRequestDictionary(adSense());
        if (*net) EXPECT_EQ(request["net"], Value(net));
        else EXPECT_FALSE(request.contains("net"));
    }
}

TEST_F(GADRequestTest, ExpandableSpaceIsMeasuredFromTheApplicationFrameOnlyOnceTheAdIsPlaced) {
    auto ad = makeController();
    Value attributes = adSense({{"xdir", "t"}});
    ad->loadGoogleAd(attributes);
    // Until the view sits in a superview, none of the space keys are sent.
    EXPECT_FALSE(ad->worker().buildRequestDictionary(attributes).contains("lsp"));

    auto screen = std::make_shared<platform::View>(platform::Screen::applicationFrame());
    screen->addSubview(ad->view());
    ad->view()->setFrame({0, 350, 320, 50});
    const platform::Rect app = platform::Screen::applicationFrame();
    Value request = ad->worker().buildRequestDictionary(attributes);
    // Each space is the distance from the ad's frame to that edge of the application frame. With
    // the frame (0, 350, 320, 50), "tsp" is 350 less the application frame's y, and "bsp" is its
    // bottom less 400, the ad's bottom.
    EXPECT_EQ(request["lsp"], Value(int(0 - app.origin.x)));
    EXPECT_EQ(request["tsp"], Value(int(350 - app.origin.y)));
    EXPECT_EQ(request["rsp"], Value(int(app.origin.x + app.size.width - 320)));
    EXPECT_EQ(request["bsp"], Value(int(app.origin.y + app.size.height - 400)));
}

TEST_F(GADRequestTest, StoredTimingsAreReportedOnceThenRemoved) {
    // The request timing lasts 0.25 s and the click timing 2 s; they are reported as "prl" "250"
    // and "pcl" "2000", with the click's stored value as "pai". Reporting empties the request
    // category.
    auto timings = GADTimingManager::sharedManager();
    auto request = timings->managedTimingForCategory("request");
    request->start();
    clock.advance(0.25);
    request->end();
    auto click = timings->managedTimingForCategory("click");
    click->start();
    clock.advance(2);
    click->end();
    click->setValueForKey("ai-value", "click_str");

    auto ad = makeController();
    ad->loadGoogleAd(adSense());
    Value first = ad->worker().buildRequestDictionary(adSense());
    EXPECT_EQ(first["prl"], Value("250"));
    EXPECT_EQ(first["pcl"], Value("2000"));
    EXPECT_EQ(first["pai"], Value("ai-value"));
    EXPECT_TRUE(timings->timingsForCategory("request").empty());

    // A timing that was started but never ended is not reported, and the earlier ones are not sent
    // a second time.
    timings->managedTimingForCategory("request")->start();  // a load that never ended
    Value second = ad->worker().buildRequestDictionary(adSense());
    EXPECT_FALSE(second.contains("prl"));
    EXPECT_FALSE(second.contains("pcl"));
}

class RecordingStore : public GANGlobalStore {
public:
    // These fixed parameters are merged into the request as they are.
    platform::Value parameters() override { return Value::dictionary({{"utmac", "UA-1"}, {"utmhid", 42}}); }
};

TEST_F(GADRequestTest, AnAnalyticsStoreInTheApplicationAddsItsHitAndAPublisherMismatchIsLogged) {
    auto store = std::make_shared<RecordingStore>();
    // Registered under kGANGlobalStoreClassName, the store is found by the worker, and it is
    // unregistered right after the build so that later tests do not find it.
    platform::ClassRegistry::registerClass<GANGlobalStore>(kGANGlobalStoreClassName, [store] { return store; });
    // With a different expected publisher, the worker logs a mismatch warning naming both IDs. The
    // signals object records a single "gad_pi" call with the supplied ID.
    signals->expectedPublisher = "ca-mb-app-pub-2";
    platform::testing::LogCapture logs;
    auto ad = makeController();
    ad->loadGoogleAd(adSense());
    Value request = ad->worker().buildRequestDictionary(adSense());
    platform::ClassRegistry::unregisterClass(kGANGlobalStoreClassName);

    EXPECT_EQ(request["utmac"], Value("UA-1"));
    EXPECT_EQ(request["utmhid"], Value(42));
    EXPECT_TRUE(logs.contains("Mismatch warning: Please check your publisher ID. You supplied ca-mb-app-pub-1 but we "
                              "expected ca-mb-app-pub-2"));
    EXPECT_EQ(signals->calls, (std::vector<std::string>{"gad_pi ca-mb-app-pub-1"}));
}

// ---- The JSON text

TEST(GADRequestJSON, PlainValuesGiveTheUsualTextAndParseBack) {
    // A colour is written as lower-case hex, true as 1 and an empty Value as null, and keys keep
    // their insertion order.
    Value request = Value::dictionary({{"k", "tag"},
                                       {"n", 5},
                                       {"on", true},
                                       {"list", Value::array({"a", 1})},
                                       {"inner", Value::dictionary({{"x", Value()}})},
                                       {"color", platform::ColorValue::make(platform::Color::whiteColor())}});
    std::string json = GADUtilities::dictionaryAsJSON(request);
    EXPECT_EQ(json, R"({"k":"tag","n":5,"on":1,"list":["a",1],"inner":{"x":null},"color":"ffffff"})");
    auto parsed = CJSONDeserializer::deserializer()->deserializeAsDictionary(platform::dataFromString(json));
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["k"], Value("tag"));
    EXPECT_EQ((*parsed)["list"][1].intValue(), 1);
}

TEST(GADRequestJSON, TextThatCouldBreakThePageIsEscaped) {
    // The text holds a quote, a backslash, a newline, U+2028 and script end tags. The JSON must
    // contain no "</", no raw newline and no raw U+2028, yet parse back to the same string, quoted
    // key included.
    const std::string hostile = "a\"b\\c\nd\u2028e</script><script>x()</script>";
    Value request = Value::dictionary({{"kw", hostile}, {"key\"", "v"}});
    std::string json = GADUtilities::dictionaryAsJSON(request);
    EXPECT_EQ(json.find("</"), std::string::npos);
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_EQ(json.find("\u2028"), std::string::npos);
    auto parsed = CJSONDeserializer::deserializer()->deserializeAsDictionary(platform::dataFromString(json));
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["kw"], Value(hostile));
    EXPECT_EQ((*parsed)["key\""], Value("v"));
}

}  // namespace
