// The location service (last fix, one notification per update, failures) and the network
// check (answers by network, one alert per run).
#include <gtest/gtest.h>

#include "platform/device/location_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/run_loop.h"
#include "platform/net/network_reachability.h"
#include "platform/ui/alert_view.h"
#include "src/app/services/location.h"
#include "src/app/services/network_check.h"
#include "tests/src/app/app_test.h"

namespace {

using platform::NetworkReachability;

class LocationServiceTest : public app_test::AppTest {
protected:
    void SetUp() override {
        platform::LocationManager::setLocationServicesEnabled(true);
        // The shared pointer only serves as the observer's identity; TearDown removes the observer
        // by its raw pointer.
        owner = std::make_shared<int>(0);
        platform::NotificationCenter::defaultCenter().addObserver(
            owner, kDidUpdateLocationNotification, nullptr, [this](const platform::Notification& n) {
                ++notifications;
                // The notification's object is kept so the test can check that the Location itself
                // posted it.
                sender = n.object;
            });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(owner.get());
        AppTest::TearDown();
    }

    std::shared_ptr<int> owner;
    int notifications = 0;
    std::shared_ptr<void> sender;
};

TEST_F(LocationServiceTest, KeepsTheLastFixAndPostsOneNotificationPerUpdate) {
    auto location = Location::sharedInstance();
    // sharedInstance returns one object across calls.
    EXPECT_EQ(location, Location::sharedInstance());
    location->start();
    location->start();  // harmless
    EXPECT_TRUE(location->locationManager()->isUpdatingLocation());
    EXPECT_FALSE(location->lastKnownLocation());

    platform::LocationManager::injectLocation(platform::Location(52.5163, 13.3777));
    EXPECT_EQ(notifications, 1);
    // Each injected fix posts exactly one notification, with the service as its sender.
    EXPECT_EQ(sender, platform::pointerCast<void>(location));
    platform::LocationManager::injectLocation(platform::Location(48.8584, 2.2945));
    EXPECT_EQ(notifications, 2);
    ASSERT_TRUE(location->lastKnownLocation());
    // The second fix replaces the first, so the stored latitude is that of the second.
    EXPECT_DOUBLE_EQ(location->lastKnownLocation()->coordinate().latitude, 48.8584);
    EXPECT_TRUE(location->islocationServicesEnabled());
}

TEST_F(LocationServiceTest, AFailureReportTurnsTheServiceOffForTheRestOfTheRun) {
    auto location = Location::sharedInstance();
    location->start();
    // After a failure report, receivedLocationError stays true and the service reports itself off.
    platform::LocationManager::injectError(platform::LocationManager::deniedError());
    EXPECT_TRUE(location->receivedLocationError());
    EXPECT_FALSE(location->islocationServicesEnabled());
    platform::LocationManager::injectLocation(platform::Location(1, 2));
    EXPECT_FALSE(location->islocationServicesEnabled()) << "later updates do not clear the failure";
    // Later fixes are still stored as the last known location, even though the service stays
    // marked off.
    EXPECT_TRUE(location->lastKnownLocation());
}

TEST_F(LocationServiceTest, ServicesSwitchedOffAnswerNo) {
    auto location = Location::sharedInstance();
    platform::LocationManager::setLocationServicesEnabled(false);
    EXPECT_FALSE(location->islocationServicesEnabled());
    // Services are switched back on so that later tests start enabled.
    platform::LocationManager::setLocationServicesEnabled(true);
}

class NetworkCheckTest : public app_test::AppTest {
protected:
    // Any alert left open is dismissed, and WiFi is restored, so the next test starts online with
    // no alerts.
    void TearDown() override {
        for (const auto& alert : platform::AlertView::visibleAlertViews()) alert->clickButtonAtIndex(0);
        NetworkReachability::setNetwork(NetworkReachability::Network::WiFi);
        AppTest::TearDown();
    }
    // Only alerts with the network check's title are counted, so alerts from elsewhere do not
    // change the count.
    static std::size_t alertsShowing() {
        std::size_t n = 0;
        for (const auto& alert : platform::AlertView::visibleAlertViews())
            if (alert->title() == NetworkCheck::kAlertTitle) ++n;
        return n;
    }
};

TEST_F(NetworkCheckTest, AnswersByTheNetwork) {
    struct Case {
        NetworkReachability::Network network;
        bool internet, wifi;
    } cases[] = {
        {NetworkReachability::Network::WiFi, true, true},
        {NetworkReachability::Network::Carrier, true, false},
        {NetworkReachability::Network::Offline, false, false},
    };
    for (const auto& c : cases) {
        NetworkReachability::setNetwork(c.network);
        EXPECT_EQ(NetworkCheck::hasInternet(), c.internet) << int(c.network);
        EXPECT_EQ(NetworkCheck::hasWiFi(), c.wifi) << int(c.network);
    }
}

TEST_F(NetworkCheckTest, OfflineShowsOneAlertPerRun) {
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    // The first offline check in a run shows the alert.
    EXPECT_FALSE(NetworkCheck::hasInternet());
    ASSERT_EQ(alertsShowing(), 1u);
    auto alert = platform::AlertView::visibleAlertViews().back();
    EXPECT_EQ(alert->message(), NetworkCheck::kAlertMessage);
    alert->clickButtonAtIndex(0);
    EXPECT_FALSE(NetworkCheck::hasInternet());
    EXPECT_FALSE(NetworkCheck::hasInternet());
    // Once dismissed, later offline checks in the same run still answer false but show nothing.
    EXPECT_EQ(alertsShowing(), 0u) << "later checks answer silently";

    // After a relaunch the first offline check alerts again.
    home.relaunch();  // the next run tells the reader again
    EXPECT_FALSE(NetworkCheck::hasInternet());
    EXPECT_EQ(alertsShowing(), 1u);
}

}  // namespace
