/*
 * Tests the layered lookup of named settings: a compiled default, a host value that persists
 * across relaunches, a bundle value in the Info.plist dictionary under Settings::kInfoPlistKey,
 * and an environment variable, with each later layer winning. The TempHomeTest fixture gives each
 * test a temporary home whose Info.plist can be rewritten and whose process state can be
 * relaunched. It also checks typed readings, how locale and time zone settings reach
 * DateFormatter, and how setting names become environment variable names.
 */
#include "platform/foundation/settings.h"

#include <gmock/gmock.h>
#include <stdlib.h>

#include "platform/foundation/date_format.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

// The second field is the default, returned only when no layer sets test_service_base; the first
// case below reads it back to detect Source::Default.
constexpr Setting kServiceBase{"test_service_base", "http://127.0.0.1:1/"};

class SettingsTest : public testing::TempHomeTest {
protected:
    // Clears the variable the environment layer reads for kServiceBase, so a value set by one test
    // cannot leak into the next.
    void TearDown() override { ::unsetenv("VARNEX_TEST_SERVICE_BASE"); }

    // A null value writes the default info with no settings dictionary, which leaves the bundle
    // layer empty; the relaunch makes later reads see the rewritten plist.
    void setBundleValue(const char* value) {
        Value info = testing::TempHome::defaultInfo();
        if (value) info.set(Settings::kInfoPlistKey, Value::dictionary({{kServiceBase.name, value}}));
        home.writeInfoPlist(info);
        home.relaunch();
    }
};

TEST_F(SettingsTest, EachLayerOverridesTheOnesBelowIt) {
    struct Case {
        const char* host;
        const char* bundle;
        const char* environment;
        const char* expected;
        Settings::Source source;
    } cases[] = {
        {nullptr, nullptr, nullptr, "http://127.0.0.1:1/", Settings::Source::Default},
        {"host", nullptr, nullptr, "host", Settings::Source::Host},
        {"host", "bundle", nullptr, "bundle", Settings::Source::Bundle},
        {nullptr, "bundle", nullptr, "bundle", Settings::Source::Bundle},
        {"host", "bundle", "env", "env", Settings::Source::Environment},
        {nullptr, nullptr, "env", "env", Settings::Source::Environment},
        {"host", nullptr, "", "", Settings::Source::Environment},  // an empty override still wins
    };
    // Each case resets all three layers before reading: the host value is removed, the plist is
    // rewritten and the variable is set or unset. No case inherits the previous one's values. The
    // last case shows that an empty variable still counts as set and yields "" instead of falling
    // through to the host value.
    for (const Case& c : cases) {
        Settings::removeHostValue(kServiceBase.name);
        if (c.host) Settings::setHostValue(kServiceBase.name, c.host);
        setBundleValue(c.bundle);
        if (c.environment) ::setenv("VARNEX_TEST_SERVICE_BASE", c.environment, 1);
        else ::unsetenv("VARNEX_TEST_SERVICE_BASE");
        EXPECT_EQ(Settings::value(kServiceBase), c.expected);
        EXPECT_EQ(Settings::sourceOf(kServiceBase), c.source) << c.expected;
    }
}

// Bundle values stored as a bool and an integer are still read by the typed accessors. test_ratio
// is set nowhere, so doubleValue parses its string default "0.5". test_missing falls back to "NO",
// which reads as false.
TEST_F(SettingsTest, TypedReadingsAndNonStringBundleValues) {
    Value info = testing::TempHome::defaultInfo();
    info.set(Settings::kInfoPlistKey, Value::dictionary({{"test_flag", true}, {"test_count", 12}}));
    home.writeInfoPlist(info);
    home.relaunch();
    EXPECT_TRUE(Settings::boolValue({"test_flag", "NO"}));
    EXPECT_EQ(Settings::integerValue({"test_count", "0"}), 12);
    EXPECT_EQ(Settings::doubleValue({"test_ratio", "0.5"}), 0.5);
    EXPECT_FALSE(Settings::boolValue({"test_missing", "NO"}));
}

// The host layer is kept across a relaunch, unlike state that is rebuilt at launch.
TEST_F(SettingsTest, TheHostLayerSurvivesARelaunch) {
    Settings::setHostValue(kServiceBase.name, "host");
    home.relaunch();
    EXPECT_EQ(Settings::value(kServiceBase), "host");
}

TEST_F(SettingsTest, TheFixtureSetsTheTestLocaleAndTimeZone) {
    EXPECT_EQ(Settings::value(kLocaleSetting), "en_US_POSIX");
    EXPECT_EQ(Settings::value(kTimeZoneSetting), "UTC");
    EXPECT_EQ(DateFormatter::defaultLocale(), "en_US_POSIX");
    EXPECT_EQ(DateFormatter::defaultTimeZone(), "UTC");
}

// Setting host values alone does not change the formatter; applyLocaleAndTimeZone pushes them into
// DateFormatter's defaults. Date{0} formats as 01:00 because Paris is one hour ahead of UTC at
// that instant.
TEST_F(SettingsTest, LocaleAndTimeZoneSettingsBecomeTheFormattersDefaults) {
    Settings::setHostValue(kLocaleSetting.name, "fr_FR");
    Settings::setHostValue(kTimeZoneSetting.name, "Europe/Paris");
    Settings::applyLocaleAndTimeZone();
    EXPECT_EQ(DateFormatter::defaultLocale(), "fr_FR");
    EXPECT_EQ(DateFormatter::defaultTimeZone(), "Europe/Paris");
    EXPECT_EQ(DateFormatter("HH:mm").stringFromDate(Date{0}), "01:00");
    // Restores the fixture's values and applies them again, because host values survive relaunches
    // and the formatter defaults would otherwise carry over into later tests.
    Settings::setHostValue(kLocaleSetting.name, "en_US_POSIX");
    Settings::setHostValue(kTimeZoneSetting.name, "UTC");
    Settings::applyLocaleAndTimeZone();
}

// The name is upper-cased and prefixed with VARNEX_, and '.' and '-' become '_': "device.model-2"
// gives VARNEX_DEVICE_MODEL_2.
TEST(SettingsNames, EnvironmentVariableNames) {
    EXPECT_EQ(Settings::environmentVariableName("ca_file"), "VARNEX_CA_FILE");
    EXPECT_EQ(Settings::environmentVariableName("device.model-2"), "VARNEX_DEVICE_MODEL_2");
}

}  // namespace
}  // namespace platform
