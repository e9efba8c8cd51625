/*
 * Checks where settings are looked up and how typed reads treat them. It also checks how the
 * library's log gates lines by level and tags each line with the run ID, and where the analytics
 * manager finds its app version, identities and device data. Each test writes values into the
 * fixture's environment override, the user defaults or the Info.plist (through writeInfo), then
 * reads them back through MedialetsSettingsStore, MedialetsLogging or the shared manager. relaunch
 * drops the singletons, so tests call it wherever a value must be shown to be saved rather than
 * held in memory.
 */
#include <gtest/gtest.h>

#include "platform/device/device.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/settings.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

using platform::Value;
using Store = MedialetsSettingsStore;

class MedialetsSettingsStoreTest : public MedialetsTest {
protected:
    // Starts from the temporary home's default Info.plist and overlays only the given keys, so a
    // second call drops any keys an earlier call added. The relaunch makes later reads start from
    // new singletons instead of state from before the write.
    void writeInfo(std::initializer_list<std::pair<std::string, Value>> extra) {
        Value info = platform::testing::TempHome::defaultInfo();
        for (const auto& [key, value] : extra) info.set(key, value);
        home.writeInfoPlist(info);
        relaunch();
    }
};

// One key per source shows the order. K1 is in all three sources and the environment wins. K2 is
// in the defaults and the plist, and the defaults win. K3 is only in the plist. K4 is nowhere, so
// keyExists is false.
TEST_F(MedialetsSettingsStoreTest, TheEnvironmentThenTheUserDefaultsThenTheInfoPlistAnswer) {
    writeInfo({{"K1", "info"}, {"K2", "info"}, {"K3", "info"}});
    defaults()->setObjectForKey("defaults", "K1");
    defaults()->setObjectForKey("defaults", "K2");
    environment.set("K1", "environment");
    EXPECT_EQ(Store::stringForKey("K1"), "environment");
    EXPECT_EQ(Store::stringForKey("K2"), "defaults");
    EXPECT_EQ(Store::stringForKey("K3"), "info");
    EXPECT_FALSE(Store::keyExists("K4"));
    // The write lands on a key the plist also holds. The check reads the defaults directly, not
    // the store, so a read that falls back to the plist cannot pass by chance.
    Store::setStringForKey("written", "K3");
    relaunch();
    EXPECT_EQ(defaults()->stringForKey("K3"), "written");  // writes go to the defaults, saved
}

// Values from the environment are strings: "YES" and "600" count for keyExists, yet boolForKey
// gives false and floatForKey gives 0.0 for them.
TEST_F(MedialetsSettingsStoreTest, TypedReadingsTakeOnlyTheirOwnType) {
    environment.set("MMUseTestServers", "YES");
    environment.set("MMCacheLoadInterval", "600");
    EXPECT_TRUE(Store::keyExists("MMUseTestServers"));
    EXPECT_FALSE(Store::boolForKey("MMUseTestServers"));
    EXPECT_EQ(Store::floatForKey("MMCacheLoadInterval"), 0.0f);

    // Values written through the typed setters read back in their own type. A number put straight
    // into the defaults makes stringForKey give nullopt rather than a converted "7".
    Store::setBoolForKey(true, "MMManualMediaDownload");
    Store::setFloatForKey(120.5f, "MMCacheLoadRetryDelay");
    defaults()->setObjectForKey(7, "MMBroadcastType");
    EXPECT_TRUE(Store::boolForKey("MMManualMediaDownload"));
    EXPECT_EQ(Store::floatForKey("MMCacheLoadRetryDelay"), 120.5f);
    EXPECT_EQ(Store::stringForKey("MMBroadcastType"), std::nullopt);
}

// Each case sets both levels, then checks the two flags and which of three log calls reach the
// capture. log always writes, logInternal needs the internal flag, and logDebugOrInternal needs
// either flag.
TEST_F(MedialetsSettingsStoreTest, LogLevels) {
    struct Case {
        Value medialetsLevel;
        Value mmLevel;
        bool internal, debug;
    };
    // VERBOSE in any case, or the lower-case test string, on MedialetsLogLevel turns internal on
    // and debug off, even when MMLogLevel is debug. debug in any case turns debug on. info blocks
    // MMLogLevel's debug. An empty Value leaves the decision to MMLogLevel.
    const Case cases[] = {
        {Value(), Value(), false, false},
        {Value(), Value("debug"), false, true},
        {Value(1), Value("debug"), false, true},  // a number neither counts nor blocks
        {Value("VERBOSE"), Value("debug"), true, false},
        {Value("verbose"), Value(), true, false},
        {Value("r4zv8qwn"), Value(), true, false},
        {Value("DeBuG"), Value(), false, true},
        {Value("info"), Value("debug"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medialetsLevel.description() + " / " + c.mmLevel.description());
        // Both keys are written on every pass, the empty Value included, so no case runs with the
        // levels of the case before it.
        defaults()->setObjectForKey(c.medialetsLevel, "MedialetsLogLevel");
        defaults()->setObjectForKey(c.mmLevel, "MMLogLevel");
        EXPECT_EQ(MedialetsLogging::logInternalEnabled(), c.internal);
        EXPECT_EQ(MedialetsLogging::logDebugEnabled(), c.debug);
        // Clearing the capture per case keeps the contains checks to this case's three lines.
        log.clear();
        MedialetsLogging::logDebugOrInternal("either");
        MedialetsLogging::logInternal("internal");
        MedialetsLogging::log("always");
        EXPECT_EQ(log.contains("either"), c.internal || c.debug);
        EXPECT_EQ(log.contains("internal"), c.internal);
        EXPECT_TRUE(log.contains("always"));
    }
}

// MMBroadcastDebugLevel must equal the host setting kMedialetsDebugValueSetting exactly, case
// included. The lower-case form fails and the upper-case form matches the default host value.
// Changing the host value to OTHER turns debugging off again while the defaults stay unchanged.
TEST_F(MedialetsSettingsStoreTest, BroadcastDebuggingTakesTheDebugValueExactly) {
    EXPECT_FALSE(MedialetsLogging::broadcastDebugEnabled());
    defaults()->setObjectForKey("r4zv8qwn", "MMBroadcastDebugLevel");
    EXPECT_FALSE(MedialetsLogging::broadcastDebugEnabled());
    defaults()->setObjectForKey("R4ZV8QWN", "MMBroadcastDebugLevel");
    EXPECT_TRUE(MedialetsLogging::broadcastDebugEnabled());
    platform::Settings::setHostValue(kMedialetsDebugValueSetting.name, "OTHER");
    EXPECT_FALSE(MedialetsLogging::broadcastDebugEnabled());
}

// Each line starts with *MMT* and ends with two spaces and the run ID in upper-case hex. 305419896
// is 0x12345678, printed as 12345678, and an unset run ID prints as 0.
TEST_F(MedialetsSettingsStoreTest, EveryLineEndsWithTheRunIDInUpperCaseHex) {
    MedialetsLogging::log("before %d", 1);
    MedialetsRunState::current()->runID = 305419896;
    MedialetsLogging::log("x");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "*MMT* before 1  (run ID 0)");
    EXPECT_EQ(lines[1], "*MMT* x  (run ID 12345678)");
}

// A version set on the manager beats CFBundleVersion, and setting nullopt falls back to
// CFBundleVersion. A CFBundleShortVersion in the plist beats even the set value.
TEST_F(MedialetsSettingsStoreTest, AppVersionFallsBackToTheBundleVersion) {
    writeInfo({{"CFBundleVersion", "7.7"}});
    manager()->setAppVersion("1.0");
    EXPECT_EQ(manager()->appVersion(), "1.0");
    manager()->setAppVersion(std::nullopt);
    EXPECT_EQ(manager()->appVersion(), "7.7");
    writeInfo({{"CFBundleShortVersion", "3.0"}});
    manager()->setAppVersion("1.0");
    EXPECT_EQ(manager()->appVersion(), "3.0");  // the short version answers first
}

// appID rises through the plist's MMAppID, then the set value, then MedialetsAppID in the
// defaults. appIdentifier prefers a non-empty app token over appID. deviceIdentifier gives the
// plist's MMDeviceToken, but after an empty device token is set it gives the device's unique
// identifier instead.
TEST_F(MedialetsSettingsStoreTest, IdentityLookupOrders) {
    writeInfo({{"MMAppID", "info-id"}, {"MMDeviceToken", "info-device-token"}});
    EXPECT_EQ(manager()->appID(), "info-id");
    manager()->setAppID("set-id");
    EXPECT_EQ(manager()->appID(), "set-id");
    defaults()->setObjectForKey("medialets-id", "MedialetsAppID");
    EXPECT_EQ(manager()->appID(), "medialets-id");
    environment.set("MMAppID", "environment-id");  // identity never comes from the environment
    EXPECT_EQ(manager()->appID(), "medialets-id");

    manager()->setAppToken("");
    EXPECT_EQ(manager()->appIdentifier(), "medialets-id");
    manager()->setAppToken("server-token");
    EXPECT_EQ(manager()->appIdentifier(), "server-token");

    EXPECT_EQ(manager()->deviceIdentifier(), "info-device-token");
    manager()->setDeviceToken("");
    EXPECT_EQ(manager()->deviceIdentifier(), platform::Device::currentDevice()->uniqueIdentifier());

    // v1Upgrade starts false, and a value set on the manager survives a relaunch, so it is saved
    // and not only held by the singleton.
    EXPECT_FALSE(manager()->v1Upgrade());
    manager()->setV1Upgrade(true);
    relaunch();
    EXPECT_TRUE(manager()->v1Upgrade());
}

// The device identifier and machine come from host settings. md5DeviceID is the hex of the
// identifier's 16-byte MD5 digest, 32 characters. deviceHardware reports the machine string
// unchanged, and version is a fixed string.
TEST_F(MedialetsSettingsStoreTest, DeviceDataComesFromTheDevice) {
    platform::Settings::setHostValue(platform::kDeviceIdentifierSetting.name, "device-0001");
    platform::Settings::setHostValue(platform::kDeviceMachineSetting.name, "iPhone1,2");
    EXPECT_EQ(manager()->md5DeviceID(), platform::hexString(platform::md5(std::string_view("device-0001"))));
    EXPECT_EQ(manager()->md5DeviceID().size(), 32u);
    EXPECT_EQ(MedialetsAnalyticsManager::deviceHardware(), "iPhone1,2");
    EXPECT_EQ(MedialetsAnalyticsManager::deviceSystemVersion(), platform::Device::currentDevice()->systemVersion());
    EXPECT_EQ(MedialetsAnalyticsManager::version(), "2.3.2");
}
