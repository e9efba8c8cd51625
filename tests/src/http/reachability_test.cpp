#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/exception.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/network_reachability.h"
#include "src/http/reachability.h"
#include "tests/support/temp_home.h"

using platform::NetworkReachability;

namespace {

constexpr std::uint32_t kTransient = platform::kNetworkReachabilityFlagsTransientConnection;
constexpr std::uint32_t kReachable = platform::kNetworkReachabilityFlagsReachable;
constexpr std::uint32_t kRequired = platform::kNetworkReachabilityFlagsConnectionRequired;
constexpr std::uint32_t kDirect = platform::kNetworkReachabilityFlagsIsDirect;
constexpr std::uint32_t kWWAN = platform::kNetworkReachabilityFlagsIsWWAN;

// A fresh launch per test (no shared instance, the default Wi-Fi network); fixed flags are
// taken back afterwards.
class ReachabilityTest : public platform::testing::TempHomeTest {
protected:
    void TearDown() override {
        for (const char* target : {"0.0.0.0", "169.254.0.0", "127.0.0.1", "feeds.test"})
            NetworkReachability::setFlagsForTarget(target, std::nullopt);
        NetworkReachability::setNetwork(NetworkReachability::Network::WiFi);
    }
    std::shared_ptr<Reachability> reachability = Reachability::sharedReachability();
};

TEST_F(ReachabilityTest, StatusesFollowTheFlagBits) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        int internet;  // internetConnectionStatus
        int remote;    // remoteHostStatus (the direct flag is not consulted there)
    };
    // Reading the table: reachable alone gives 2, and a transient link lowers that to 1.
    // Connection-required gives 0 unless WWAN is also set. A direct link gives 0 for the internet,
    // but the remote status ignores that bit, so the ad hoc row is 0 and 2.
    const Case cases[] = {
        {"nothing", 0, 0, 0},
        {"Wi-Fi", kReachable, 2, 2},
        {"carrier", kReachable | kTransient | kWWAN, 1, 1},
        {"transient without WWAN", kReachable | kTransient, 1, 1},
        {"ad hoc link", kReachable | kDirect, 0, 2},
        {"connection required", kReachable | kRequired, 0, 0},
        {"connection required over WWAN", kReachable | kRequired | kWWAN, 2, 2},
        {"connection required over a transient WWAN link", kReachable | kRequired | kWWAN | kTransient, 1, 1},
        {"flags without reachable", kTransient | kWWAN | kDirect, 0, 0},
    };
    reachability->setHostName("feeds.test");
    for (const auto& c : cases) {
        NetworkReachability::setFlagsForTarget("0.0.0.0", c.flags);
        NetworkReachability::setFlagsForTarget("feeds.test", c.flags);
        EXPECT_EQ(reachability->internetConnectionStatus(), c.internet) << c.what;
        EXPECT_EQ(reachability->remoteHostStatus(), c.remote) << c.what;
        // Starting from a value that no row uses shows that isNetworkAvailableFlags overwrote the
        // out parameter, including with 0 in the first row.
        std::uint32_t read = 0xFFFF;
        EXPECT_EQ(reachability->isNetworkAvailableFlags(&read), c.internet != 0 || c.remote != 0) << c.what;
        EXPECT_EQ(read, c.flags) << c.what;
    }
}

TEST_F(ReachabilityTest, TheLocalWiFiNeedsADirectReachableLink) {
    // The local Wi-Fi status is 2 only for a reachable, direct link that needs no connection. Each
    // pair that lacks one of these, or adds connection-required, gives 0.
    const std::pair<std::uint32_t, int> cases[] = {
        {kReachable | kDirect, 2}, {kReachable, 0}, {kDirect, 0}, {kReachable | kRequired | kDirect, 0}, {0, 0}};
    for (const auto& [flags, status] : cases) {
        NetworkReachability::setFlagsForTarget("169.254.0.0", flags);
        EXPECT_EQ(reachability->localWiFiConnectionStatus(), status) << flags;
        // A null out parameter is accepted. The ad hoc result must agree with
        // isReachableWithoutRequiringConnection on the same flags, not with the local status
        // above.
        EXPECT_EQ(reachability->isAdHocWiFiNetworkAvailableFlags(nullptr), reachability->isReachableWithoutRequiringConnection(flags));
    }
}

TEST_F(ReachabilityTest, TheSimulatedNetworks) {
    struct Case {
        NetworkReachability::Network network;
        int internet, local;
    };
    // On the carrier network the internet status is 1 and local Wi-Fi is 0. isHostReachable for
    // the loopback address follows whether the internet status is nonzero.
    for (const Case& c : {Case{NetworkReachability::Network::WiFi, 2, 2}, Case{NetworkReachability::Network::Carrier, 1, 0},
                          Case{NetworkReachability::Network::Offline, 0, 0}}) {
        NetworkReachability::setNetwork(c.network);
        EXPECT_EQ(reachability->internetConnectionStatus(), c.internet);
        EXPECT_EQ(reachability->localWiFiConnectionStatus(), c.local);
        EXPECT_EQ(reachability->isHostReachable("127.0.0.1"), c.internet != 0);
    }
}

TEST_F(ReachabilityTest, HostsAndAddresses) {
    sockaddr_in address{};
    EXPECT_TRUE(reachability->addressFromStringAddress("0.0.0.0", &address));
    EXPECT_EQ(address.sin_family, AF_INET);
    EXPECT_EQ(sizeof address, 16u);
    EXPECT_TRUE(reachability->addressFromStringAddress("127.0.0.1", &address));
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0x7F000001u);
    // Rejected inputs: empty text, a host name, three parts, a part above 255, and IPv6.
    for (const char* notAnAddress : {"", "feeds.test", "1.2.3", "256.0.0.1", "::1"})
        EXPECT_FALSE(reachability->addressFromStringAddress(notAnAddress, &address)) << notAnAddress;

    EXPECT_FALSE(reachability->isHostReachable(""));
    NetworkReachability::setFlagsForTarget("feeds.test", 0u);
    EXPECT_FALSE(reachability->isHostReachable("feeds.test"));

    // One handle per text.
    auto first = reachability->reachabilityRefForHostName("feeds.test");
    EXPECT_EQ(reachability->reachabilityRefForHostName("feeds.test"), first);
    EXPECT_EQ(reachability->reachabilityRefForHostName(""), nullptr);
    auto byAddress = reachability->reachabilityRefForAddress("127.0.0.1");
    ASSERT_TRUE(byAddress);
    EXPECT_EQ(byAddress->target(), "127.0.0.1");
    EXPECT_EQ(reachability->reachabilityQueries().size(), 2u);

    // The address is used when there is no host name.
    reachability->setAddress("127.0.0.1");
    NetworkReachability::setFlagsForTarget("127.0.0.1", kReachable | kTransient);
    EXPECT_EQ(reachability->remoteHostStatus(), 1);
}

TEST_F(ReachabilityTest, MisuseIsAnAssertionFailure) {
    // Misuse throws AssertionFailure, and the exact reason text is checked. ADD_FAILURE is reached
    // only if nothing is thrown.
    try {
        reachability->remoteHostStatus();
        ADD_FAILURE() << "no host name or address must assert";
    } catch (const platform::AssertionFailure& e) {
        EXPECT_EQ(e.reason(), "No hostName or address specified. Cannot determine reachability.");
    }
    try {
        reachability->reachabilityRefForAddress("feeds.test");
        ADD_FAILURE() << "a host name is not an address";
    } catch (const platform::AssertionFailure& e) {
        EXPECT_EQ(e.reason(), "Failed to convert an IP address string to a sockaddr_in: feeds.test");
    }
}

// Counts reachability-change notifications and requires each to carry no object. owner_ is the
// observer token, and removing it in the destructor stops the lambda, which captures this, from
// being called afterwards.
class ChangeCounter {
public:
    ChangeCounter() {
        platform::NotificationCenter::defaultCenter().addObserver(
            owner_, kNetworkReachabilityChangedNotification, nullptr, [this](const platform::Notification& n) {
                EXPECT_EQ(n.object, nullptr);
                ++count;
            });
    }
    ~ChangeCounter() { platform::NotificationCenter::defaultCenter().removeObserver(owner_.get()); }
    int count = 0;

private:
    std::shared_ptr<int> owner_ = std::make_shared<int>(0);
};

TEST_F(ReachabilityTest, ChangesArePostedWhileNotificationsAreOn) {
    ChangeCounter changes;
    auto& loop = platform::RunLoop::current();

    // Off (the shared instance's default): nothing is scheduled, nothing is posted.
    EXPECT_EQ(reachability->internetConnectionStatus(), 2);
    EXPECT_FALSE(reachability->reachabilityQueries().at("0.0.0.0")->isScheduledOnRunLoop(&loop));
    NetworkReachability::setNetwork(NetworkReachability::Network::Carrier);
    // A zero-length run gives already queued work a chance to post, so a count still at 0 shows
    // that nothing was scheduled.
    loop.runUntil([] { return false; }, 0);
    EXPECT_EQ(changes.count, 0);

    // On: the next request schedules the query on this thread's loop, once.
    reachability->setNetworkStatusNotificationsEnabled(true);
    // Asking twice must still leave the query scheduled on this loop only once.
    EXPECT_EQ(reachability->internetConnectionStatus(), 1);
    EXPECT_EQ(reachability->internetConnectionStatus(), 1);
    const auto& query = reachability->reachabilityQueries().at("0.0.0.0");
    EXPECT_TRUE(query->isScheduledOnRunLoop(&loop));
    EXPECT_EQ(query->runLoops().size(), 1u);

    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    EXPECT_TRUE(loop.runUntil([&] { return changes.count == 1; }, 10));
    EXPECT_EQ(reachability->internetConnectionStatus(), 0);

    // Stopped: no more notifications.
    reachability->stopListeningForReachabilityChanges();
    EXPECT_TRUE(query->runLoops().empty());
    NetworkReachability::setNetwork(NetworkReachability::Network::WiFi);
    loop.runUntil([] { return false; }, 0);
    EXPECT_EQ(changes.count, 1);
}

}  // namespace
