// The phone call of an ad's click: the click-to-call alert and when the opener asks first.
#include "src/ads/admob/admob_click_to_call_alert.h"

#include "platform/device/device.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/application.h"
#include "platform/ui/reader_tap.h"
#include "src/ads/admob/admob_opener.h"
#include "src/formats/json_deserializer.h"
#include "tests/src/ads/admob/admob_banner_test.h"

namespace admob_test {
namespace {

class ClickToCallTest : public BannerTest {
protected:
    // Button 0, Cancel, is clicked on each visible alert so that no alert carries over into the
    // next test.
    ~ClickToCallTest() override {
        for (const auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
    }
    std::shared_ptr<AdMobOpener> openerFor(const std::string& json) {
        // When the JSON does not parse there is no dictionary, and the opener is given an empty
        // Value instead.
        auto dictionary = CJSONDeserializer::deserializer()->deserializeAsDictionary(platform::dataFromString(json));
        return AdMobOpener::initWithDictionaryPublisherDelegate(dictionary ? *dictionary : platform::Value(), wrapper);
    }
    static std::vector<std::string> opened() { return platform::Application::sharedApplication()->openedURLs(); }
    static std::vector<std::shared_ptr<platform::AlertView>> alerts() { return platform::AlertView::visibleAlertViews(); }
    std::size_t acquisitions() const {
        std::size_t count = 0;
        // Only requests for /acquired count, the acquisition URL handed to the alert.
        for (auto& request : admob.server().requests()) count += request.path == "/acquired";
        return count;
    }
    std::shared_ptr<AdMobDelegateWrapper> wrapper = AdMobDelegateWrapper::create(host, {});
};

TEST_F(ClickToCallTest, TheAlertAsksForTheBareNumberAndCallsAfterTheAcquisitionURL) {
    AdMobClickToCallAlert::create("tel://5551234", true, admob.urlFor("/acquired"), wrapper)->show();
    ASSERT_EQ(alerts().size(), 1u);
    auto alert = alerts().front();
    EXPECT_EQ(alert->title(), "Call 5551234?");
    EXPECT_EQ(alert->message(), "");
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Call");
    // After settle, showing the alert has neither placed the call nor requested the acquisition
    // URL.
    settle();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(acquisitions(), 0u);

    ASSERT_TRUE(alert->clickButtonWithTitle("Call"));
    EXPECT_TRUE(opened().empty());  // the launch waits for the acquisition request
    // The launch follows the acquisition request; this waits up to 10 for it.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return !opened().empty(); }, 10));
    EXPECT_EQ(acquisitions(), 1u);
    EXPECT_EQ(opened(), std::vector<std::string>{"tel://5551234"});
    // Clicking Call also dismisses the alert.
    EXPECT_TRUE(alerts().empty());
}

TEST_F(ClickToCallTest, CancelCallsNobody) {
    // "tel:" without the slashes gives the same bare number in the title.
    AdMobClickToCallAlert::create("tel:5551234", true, admob.urlFor("/acquired"), wrapper)->show();
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts().front()->title(), "Call 5551234?");
    ASSERT_TRUE(alerts().front()->clickButtonWithTitle("Cancel"));
    settle();
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(acquisitions(), 0u);
}

TEST_F(ClickToCallTest, TheAlertSpeaksTheDevicesLanguage) {
    // German is made the preferred language, and a strings file in the localization cache maps
    // Cancel, Call and the "Call %@?" format.
    platform::Settings::setHostValue(platform::kLanguagesSetting.name, "de");
    std::string folder = platform::Sandbox::documentsDirectory() + "/admob/localization_cache/20100614";
    ASSERT_TRUE(platform::createDirectory(folder));
    ASSERT_TRUE(platform::writeFileAtomically(folder + "/de.strings",
                                          "{ Cancel = \"Abbrechen\"; Call = \"Anrufen\"; \"Call %@?\" = \"%@ anrufen?\"; }"));
    // The relaunch makes the language setting and the cached strings be read again.
    home.relaunch();
    AdMobClickToCallAlert::create("tel://5551234", true, std::nullopt, wrapper)->show();
    ASSERT_EQ(alerts().size(), 1u);
    // The translated format puts the number where %@ stands: "5551234 anrufen?".
    EXPECT_EQ(alerts().front()->title(), "5551234 anrufen?");
    EXPECT_EQ(alerts().front()->buttonTitleAtIndex(0), "Abbrechen");
    EXPECT_EQ(alerts().front()->buttonTitleAtIndex(1), "Anrufen");
}

TEST_F(ClickToCallTest, AHostileStringsFileMakesABoundedTitle) {
    platform::Settings::setHostValue(platform::kLanguagesSetting.name, "de");
    std::string folder = platform::Sandbox::documentsDirectory() + "/admob/localization_cache/20100614";
    ASSERT_TRUE(platform::createDirectory(folder));
    std::string title = "%@";
    // Each "%4096d" is 6 characters, 20000 of them 120000 bytes; written out at width 4096 they
    // would make about 82 million characters, so the 256 KB limit below shows the title is not
    // built at that size.
    for (int i = 0; i < 20000; ++i) title += "%4096d";  // 120 KB of strings file
    ASSERT_TRUE(platform::writeFileAtomically(folder + "/de.strings", "{ \"Call %@?\" = \"" + title + "\"; }"));
    home.relaunch();
    AdMobClickToCallAlert::create("tel://5551234", true, std::nullopt, wrapper)->show();
    ASSERT_EQ(alerts().size(), 1u);
    // The title still begins with the number that %@ took.
    EXPECT_EQ(alerts().front()->title().substr(0, 7), "5551234");
    EXPECT_LE(alerts().front()->title().size(), 256u * 1024);
}

TEST_F(ClickToCallTest, NoUsableNumberLogsAndMakesNoAlert) {
    struct Case {
        std::optional<std::string> url;
        const char* logged;
    };
    // No URL and an empty URL both log that there is no number; a scheme with nothing after it
    // logs that the number is empty.
    const Case cases[] = {
        {std::nullopt, "<AdMob> No phone number in click response."},
        {std::string(""), "<AdMob> No phone number in click response."},
        {std::string("tel://"), "<AdMob> Empty phone number in click response."},
    };
    for (const auto& c : cases) {
        platform::testing::LogCapture log;
        // In each case create returns null, so there is no alert to show.
        EXPECT_FALSE(AdMobClickToCallAlert::create(c.url, true, std::nullopt, wrapper)) << c.url.value_or("(none)");
        EXPECT_TRUE(log.contains(c.logged)) << c.url.value_or("(none)");
    }
    // The opener with such a target shows nothing and calls nobody.
    auto opener = openerFor(R"({"a":"call","u":"tel://","p":"1"})");
    ASSERT_TRUE(opener);
    opener->open();
    settle();
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(opened().empty());
}

TEST_F(ClickToCallTest, TheOpenerAsksFirstUnlessToldOrOnSystem30) {
    struct Case {
        const char* prompt;  // the click dictionary's "p", or none
        const char* systemVersion;
        bool asks;
    };
    // Without "p" the opener asks on 3.1.3, 2.2.1, 4.0 and "3" but not on 3.0 or 3.0.1; "0" and
    // "yes" skip asking on 3.1.3, while "1" asks even on 3.0.
    const Case cases[] = {
        {"\"0\"", "3.1.3", false}, {"\"1\"", "3.0", true},  {"\"yes\"", "3.1.3", false},
        {nullptr, "3.1.3", true},  {nullptr, "3.0.1", false}, {nullptr, "3.0", false},
        {nullptr, "2.2.1", true},  {nullptr, "4.0", true},    {nullptr, "3", true},
    };
    for (const auto& c : cases) {
        std::string label = std::string(c.prompt ? c.prompt : "none") + " on " + c.systemVersion;
        platform::Settings::setHostValue(platform::kDeviceSystemVersionSetting.name, c.systemVersion);
        // The relaunch makes the new system version be read.
        home.relaunch();
        std::string json = R"({"a":"call","u":"tel://5551234")";
        if (c.prompt) json += std::string(R"(,"p":)") + c.prompt;
        auto opener = openerFor(json + "}");
        ASSERT_TRUE(opener) << label;
        {
            platform::ReaderTap tap;  // as the page's gate runs it: on the reader's tap on the ad
            opener->open();
        }
        settle();
        if (c.asks) {
            ASSERT_EQ(alerts().size(), 1u) << label;
            EXPECT_TRUE(opened().empty()) << label;
            // Where it asks, the call goes through only after Call is clicked.
            alerts().front()->clickButtonWithTitle("Call");
            settle();
        } else {
            EXPECT_TRUE(alerts().empty()) << label;
        }
        // Whether or not it asks, each case ends with the number opened exactly once.
        EXPECT_EQ(opened(), std::vector<std::string>{"tel://5551234"}) << label;
    }
}

}  // namespace
}  // namespace admob_test
