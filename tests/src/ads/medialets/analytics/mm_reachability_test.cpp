#include "src/ads/medialets/analytics/mm_reachability.h"

#include <gtest/gtest.h>

#include "platform/foundation/exception.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "tests/support/temp_home.h"

using platform::NetworkReachability;

class MMReachabilityTest : public platform::testing::TempHomeTest {
protected:
    ~MMReachabilityTest() override {
        NetworkReachability::setFlagsForTarget("0.0.0.0", std::nullopt);
        NetworkReachability::setFlagsForTarget("tracking.test", std::nullopt);
    }
    static std::shared_ptr<MMReachability> reachability() { return MMReachability::sharedReachability(); }
};

TEST_F(MMReachabilityTest, StatusFollowsTheNetwork) {
    struct Case {
        const char* network;
        std::optional<std::uint32_t> defaultRouteFlags;
        int status;
        const char* text;
        int localWiFi;
    };
    const std::uint32_t reachableDirect =
        platform::kNetworkReachabilityFlagsReachable | platform::kNetworkReachabilityFlagsIsDirect;
    // Statuses: 2 for WiFi, 1 for carrier, 0 offline. The last two rows show that a flag override
    // on the default route wins over the setting: reachable and direct still gives 0, as does
    // reachable with a connection required, while localWiFiConnectionStatus keeps following the
    // wifi setting and reports 2.
    const Case cases[] = {
        {"wifi", std::nullopt, 2, "WiFiConnected", 2},
        {"carrier", std::nullopt, 1, "CDNConnected", 0},
        {"offline", std::nullopt, 0, "NotConnected", 0},
        {"wifi", reachableDirect, 0, "NotConnected", 2},
        {"wifi", platform::kNetworkReachabilityFlagsReachable | platform::kNetworkReachabilityFlagsConnectionRequired, 0,
         "NotConnected", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        platform::Settings::setHostValue(platform::kNetworkSetting.name, c.network);
        NetworkReachability::setFlagsForTarget("0.0.0.0", c.defaultRouteFlags);
        int status = reachability()->internetConnectionStatus();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(MMReachability::stringFromNetworkStatus(status), c.text);
        EXPECT_EQ(reachability()->localWiFiConnectionStatus(), c.localWiFi);
    }
}

TEST_F(MMReachabilityTest, StatusTexts) {
    // Numbers outside 0 to 2 on either side map to "InvalidNetworkStatus", while unknown texts,
    // that one included, read back as 0.
    EXPECT_EQ(MMReachability::stringFromNetworkStatus(7), "InvalidNetworkStatus");
    EXPECT_EQ(MMReachability::stringFromNetworkStatus(-1), "InvalidNetworkStatus");
    for (int status : {0, 1, 2})
        EXPECT_EQ(MMReachability::networkStatusFromString(MMReachability::stringFromNetworkStatus(status)), status);
    EXPECT_EQ(MMReachability::networkStatusFromString("Offline"), 0);
    EXPECT_EQ(MMReachability::networkStatusFromString("InvalidNetworkStatus"), 0);
}

TEST_F(MMReachabilityTest, TheDefaultRouteQueryIsMadeOnceAndReused) {
    reachability()->internetConnectionStatus();
    ASSERT_EQ(reachability()->reachabilityQueries().count("0.0.0.0"), 1u);
    auto first = reachability()->reachabilityQueries().at("0.0.0.0");
    reachability()->internetConnectionStatus();
    EXPECT_EQ(reachability()->reachabilityQueries().at("0.0.0.0"), first);
    EXPECT_EQ(reachability()->reachabilityQueries().size(), 1u);
}

TEST_F(MMReachabilityTest, RemoteHostStatusNeedsAHostOrAnAddress) {
    // Without an address or host name, remoteHostStatus fails an assertion.
    EXPECT_THROW(reachability()->remoteHostStatus(), platform::AssertionFailure);
    reachability()->setAddress("10.1.2.3");
    EXPECT_EQ(reachability()->remoteHostStatus(), 2);
    reachability()->setHostName("tracking.test");
    NetworkReachability::setFlagsForTarget("tracking.test", platform::kNetworkReachabilityFlagsReachable |
                                                                platform::kNetworkReachabilityFlagsTransientConnection);
    // Once a host name is set, its flags decide: reachable with a transient connection gives 1.
    EXPECT_EQ(reachability()->remoteHostStatus(), 1);
    // Refs are cached per host name; an empty name yields null and a malformed address fails an
    // assertion.
    EXPECT_EQ(reachability()->reachabilityRefForHostName("tracking.test"),
              reachability()->reachabilityRefForHostName("tracking.test"));
    EXPECT_EQ(reachability()->reachabilityRefForHostName(""), nullptr);
    EXPECT_THROW(reachability()->reachabilityRefForAddress("not-an-address"), platform::AssertionFailure);
}

TEST_F(MMReachabilityTest, ReachableWithoutRequiringAConnection) {
    using namespace platform;
    struct Case {
        std::uint32_t flags;
        bool reachable;
    };
    // A required connection makes a target unreachable unless it is WWAN; WWAN without the
    // reachable flag is not reachable.
    const Case cases[] = {
        {0, false},
        {kNetworkReachabilityFlagsReachable, true},
        {kNetworkReachabilityFlagsReachable | kNetworkReachabilityFlagsConnectionRequired, false},
        {kNetworkReachabilityFlagsReachable | kNetworkReachabilityFlagsConnectionRequired | kNetworkReachabilityFlagsIsWWAN, true},
        {kNetworkReachabilityFlagsIsWWAN, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MMReachability::isReachableWithoutRequiringConnection(c.flags), c.reachable) << c.flags;
    EXPECT_TRUE(reachability()->isHostReachable("anywhere.test"));
    // isHostReachable follows the network setting.
    platform::Settings::setHostValue(platform::kNetworkSetting.name, "offline");
    EXPECT_FALSE(reachability()->isHostReachable("anywhere.test"));
}

TEST_F(MMReachabilityTest, ChangesArePostedOnlyWhenNotificationsAreEnabled) {
    int posted = 0;
    auto owner = std::make_shared<int>(0);
    platform::NotificationCenter::defaultCenter().addObserver(owner, kNetworkReachabilityChangedNotification, nullptr,
                                                              [&](const platform::Notification&) { ++posted; });
    // Before notifications are enabled, a network change posts nothing even after the loop runs.
    reachability()->internetConnectionStatus();
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    platform::RunLoop::current().runUntil([&] { return posted > 0; }, 0);
    EXPECT_EQ(posted, 0);

    reachability()->setNetworkStatusNotificationsEnabled(true);
    reachability()->internetConnectionStatus();  // schedules the query on this loop
    NetworkReachability::setNetwork(NetworkReachability::Network::WiFi);
    EXPECT_TRUE(platform::RunLoop::current().runUntil([&] { return posted > 0; }, 5.0));

    // After stopping, changes post nothing again.
    reachability()->stopListeningForReachabilityChanges();
    posted = 0;
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    platform::RunLoop::current().runUntil([&] { return posted > 0; }, 0);
    EXPECT_EQ(posted, 0);
}
