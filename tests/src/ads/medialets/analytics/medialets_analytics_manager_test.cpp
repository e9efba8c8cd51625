/*
 * Drives the analytics manager through a shared fixture: a manual clock whose advance fires due
 * timers, a log that collects output lines, and relaunch(), which begins a fresh run while keeping
 * the stored defaults. Each test starts tracking, advances the clock, then reads the manager's
 * state, the defaults and the log. Together they cover run counting, start-up refused for a blank
 * identifier or a shut-down installation, the upload-check and connection-status timers, the
 * upload decision, termination, the version alert and its buttons, availability answers for the ad
 * side, and the manager placing itself in front of an application's location delegate.
 */
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/date.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/timer.h"
#include "platform/ui/application.h"
#include "src/ads/medialets/analytics/mm_reachability.h"
#include "tests/src/ads/medialets/analytics/medialets_test.h"

using platform::NetworkReachability;

class MedialetsAnalyticsManagerTest : public MedialetsTest {
protected:
    // Each upload check writes this line once, so the count of matching lines is the number of
    // checks since the log was last cleared.
    std::size_t broadcastChecks() const { return linesContaining("checking if a broadcast is possible / needed"); }
};

// ---- Runs

TEST_F(MedialetsAnalyticsManagerTest, RunsAreCountedAndTheFirstLaunchIsDatedOnce) {
    // Read before start() so the expected run ID and first-launch date come from the same instant
    // the manager sees.
    const double firstStart = clock.now();
    start();
    EXPECT_TRUE(manager()->isTracking());
    EXPECT_EQ(manager()->runCount(), 1);
    EXPECT_TRUE(manager()->isFirstRun());
    EXPECT_TRUE(log.contains("first run of application on device"));
    // The run ID is the start time in whole seconds since the reference date: floor(now -
    // kReferenceDateOffset).
    EXPECT_EQ(manager()->runID(), std::uint32_t(std::floor(firstStart - platform::Date::kReferenceDateOffset)));
    EXPECT_EQ(manager()->firstLaunchDate(), platform::Date{firstStart});
    EXPECT_TRUE(platform::fileExists(platform::Sandbox::libraryDirectory() + "/Medialets/MMTracking/MMTracking.sql"));

    clock.advance(3600);
    relaunch();
    // Cleared so the absence of the first-run line is checked against this second run alone.
    log.clear();
    start();
    EXPECT_EQ(manager()->runCount(), 2);
    EXPECT_FALSE(manager()->isFirstRun());
    EXPECT_FALSE(log.contains("first run of application on device"));
    // The first-launch date is kept from the first run, while the run ID moves on by the 3600
    // seconds advanced.
    EXPECT_EQ(manager()->firstLaunchDate(), platform::Date{firstStart});
    EXPECT_EQ(manager()->runID(), std::uint32_t(std::floor(firstStart + 3600 - platform::Date::kReferenceDateOffset)));
    EXPECT_EQ(defaults()->integerForKey("MMCurrentRunCount"), 2);
}

TEST_F(MedialetsAnalyticsManagerTest, TheRunIDEndsEveryLogLine) {
    // A clock set a fixed distance past the reference date makes the run ID predictable; the
    // quarter second is dropped by the floor.
    platform::testing::ManualClock at(platform::Date::kReferenceDateOffset + 305419896.25);
    start();
    // The run is numbered after the start line.
    EXPECT_TRUE(log.contains("*MMT* starting tracking (2.3 build 2) without location  (run ID 0)"));
    EXPECT_TRUE(log.contains("*MMT* first run of application on device  (run ID 12345678)"));
    EXPECT_TRUE(log.contains("*MMT* finished tracking without location start-up  (run ID 12345678)"));
}

TEST_F(MedialetsAnalyticsManagerTest, ABlankApplicationIdentifierStartsNothing) {
    // Whitespace-only text and no identifier at all must both count as blank.
    for (const std::optional<std::string>& appID : {std::optional<std::string>(" \n\t"), std::optional<std::string>()}) {
        // Each case starts a fresh run so the other case's state cannot carry over.
        relaunch();
        log.clear();
        start(appID);
        EXPECT_FALSE(manager()->isTracking());
        EXPECT_EQ(manager()->runID(), 0u);
        EXPECT_EQ(manager()->broadcastTimer(), nullptr);
        // Advancing well past the ten-second first check proves nothing was scheduled.
        clock.advance(300);
        EXPECT_EQ(broadcastChecks(), 0u);
        // A refused start-up must not even count the run.
        EXPECT_TRUE(defaults()->objectForKey("MMCurrentRunCount").isNull());
    }
}

TEST_F(MedialetsAnalyticsManagerTest, TheCapitalisedStartUpIsTheSameOperation) {
    // The capitalised spelling must act as an alias: the same identifier, version and location
    // setting end up stored.
    manager()->InitializeWithAppIDAppVersionLocationManagerLocationTracking("app-2", "3.0", nullptr, false);
    EXPECT_TRUE(manager()->isTracking());
    EXPECT_EQ(manager()->appID(), "app-2");
    EXPECT_EQ(manager()->appVersion(), "3.0");
    EXPECT_FALSE(manager()->locationTrackingEnabled());
}

TEST_F(MedialetsAnalyticsManagerTest, AShutDownInstallationStaysShutDown) {
    start();
    clock.advance(10);
    // One check first, so the later count shows that shutting down stopped further checks rather
    // than that none ever ran.
    ASSERT_EQ(broadcastChecks(), 1u);
    // Kept so their validity can still be read after setShutdown(true).
    auto broadcastTimer = manager()->broadcastTimer();
    auto connStatusTimer = manager()->connStatusTimer();
    manager()->setShutdown(true);
    EXPECT_FALSE(broadcastTimer->isValid());
    EXPECT_FALSE(connStatusTimer->isValid());
    clock.advance(600);
    EXPECT_EQ(broadcastChecks(), 1u);

    // The shut-down state survives a relaunch: the next start refuses with the shut-down message
    // and the run count stays at the first run's 1.
    relaunch();
    log.clear();
    start();
    EXPECT_FALSE(manager()->isTracking());
    EXPECT_TRUE(manager()->isShutdown());
    EXPECT_TRUE(log.contains(
        "*MMT* Cannot start the tracking library because the Medialets Tracking Library has been shut down on this device."));
    EXPECT_EQ(defaults()->integerForKey("MMCurrentRunCount"), 1);
}

// ---- Timers

TEST_F(MedialetsAnalyticsManagerTest, TheFirstUploadCheckComesAfterTenSecondsThenEveryTwoMinutes) {
    start();
    ASSERT_TRUE(manager()->broadcastTimer());
    // Checks repeat every 120 s and status refreshes every 30 s; the ten-second first check is a
    // separate delay.
    EXPECT_EQ(manager()->broadcastTimer()->timeInterval(), 120.0);
    EXPECT_EQ(manager()->connStatusTimer()->timeInterval(), 30.0);
    // 9.9 s then 0.1 s pins the first check at exactly ten seconds.
    clock.advance(9.9);
    EXPECT_EQ(broadcastChecks(), 0u);
    clock.advance(0.1);
    EXPECT_EQ(broadcastChecks(), 1u);
    // Reaching 120 s gives the second check, so the repeating timer counts from start-up, not from
    // the first check.
    clock.advance(110);
    EXPECT_EQ(broadcastChecks(), 2u);  // 120 s
    clock.advance(120);
    EXPECT_EQ(broadcastChecks(), 3u);  // 240 s
}

TEST_F(MedialetsAnalyticsManagerTest, TheConnectionStatusIsRefreshedEveryThirtySeconds) {
    start();
    EXPECT_EQ(manager()->internetConnectionStatusCode(), 0);  // not read yet
    // By ten seconds a status has been read; the test network starts on WiFi.
    clock.advance(10);
    EXPECT_EQ(manager()->internetConnectionStatus(), "WiFiConnected");
    NetworkReachability::setNetwork(NetworkReachability::Network::Carrier);
    // At 29 s the code already reflects the carrier network, and the status text shows it after
    // the refresh at 30 s.
    clock.advance(19);
    EXPECT_EQ(manager()->internetConnectionStatusCode(), 2);
    clock.advance(1);
    EXPECT_EQ(manager()->internetConnectionStatus(), "CDNConnected");
}

TEST_F(MedialetsAnalyticsManagerTest, TheServersIntervalReplacesTheBroadcastTimerAndIsRemembered) {
    start();
    clock.advance(10);
    auto original = manager()->broadcastTimer();
    // An interval of 5 s is refused: the timer, the 3600 s interval and the stored defaults are
    // left as they were.
    manager()->setBroadcastInterval(5);
    EXPECT_EQ(manager()->broadcastTimer(), original);
    EXPECT_EQ(manager()->broadcastInterval(), 3600.0);
    EXPECT_TRUE(defaults()->objectForKey("MMBroadcastInterval").isNull());

    // An accepted interval invalidates the old timer, schedules a new repeating one and stores the
    // value for later runs.
    manager()->setBroadcastInterval(600);
    EXPECT_FALSE(original->isValid());
    EXPECT_EQ(manager()->broadcastTimer()->timeInterval(), 600.0);
    EXPECT_EQ(manager()->broadcastInterval(), 600.0);
    EXPECT_EQ(defaults()->integerForKey("MMBroadcastInterval"), 600);
    log.clear();
    // 599 s then 1 s shows that the new timer counts from the moment it replaced the old one.
    clock.advance(599);
    EXPECT_EQ(broadcastChecks(), 0u);
    clock.advance(1);
    EXPECT_EQ(broadcastChecks(), 1u);

    // A relaunched run reads the stored interval back but schedules its checks at 120 s again.
    relaunch();
    start();
    EXPECT_EQ(manager()->broadcastInterval(), 600.0);  // the age limit of later runs
    EXPECT_EQ(manager()->broadcastTimer()->timeInterval(), 120.0);
}

TEST_F(MedialetsAnalyticsManagerTest, RelaunchingEndsTheTimersOfTheLastRun) {
    start();
    auto timer = manager()->broadcastTimer();
    // relaunch() has to invalidate the last run's timers, or they would keep writing checks into
    // the new run's log.
    relaunch();
    EXPECT_FALSE(timer->isValid());
    log.clear();
    clock.advance(300);
    EXPECT_EQ(broadcastChecks(), 0u);
}

// ---- Upload decision

TEST_F(MedialetsAnalyticsManagerTest, UploadDecisionWithoutConnectionOrEvents) {
    start();
    // Offline at the first check gives the no-connection skip; back on WiFi, the check at 120 s
    // skips for having no events.
    NetworkReachability::setNetwork(NetworkReachability::Network::Offline);
    clock.advance(10);
    EXPECT_TRUE(log.contains("*MMT* skipping broadcast - no connection to server"));
    NetworkReachability::setNetwork(NetworkReachability::Network::WiFi);
    clock.advance(110);
    EXPECT_TRUE(log.contains("*MMT* skipping broadcast of 0 events - no events to send"));
}

TEST_F(MedialetsAnalyticsManagerTest, TerminationIsRecorded) {
    start();
    clock.advance(60);
    // Termination is handled as an application notification between start and finish log lines,
    // and its date is stored under MMLastTermDate.
    platform::Application::sharedApplication()->terminate();
    EXPECT_TRUE(log.contains("start handling app notification: UIApplicationWillTerminateNotification"));
    EXPECT_TRUE(log.contains("finish handling app notification: UIApplicationWillTerminateNotification"));
    EXPECT_EQ(defaults()->dateForKey("MMLastTermDate"), platform::Date{clock.now()});
    // The next run reads that stored date back as lastTermDate.
    relaunch();
    start();
    EXPECT_EQ(manager()->lastTermDate(), platform::Date{clock.now()});
}

// ---- Version alert

TEST_F(MedialetsAnalyticsManagerTest, TheVersionAlertComesOneSecondAfterStartUp) {
    // One case per stored version-message state, with the button titles the alert must show.
    struct Case {
        std::optional<std::string> message, url;
        std::vector<std::string> buttons;  // empty: no alert
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {}},
        {"1.0", "http://127.0.0.1:9/app", {}},  // the version running now
        {"2.0", std::nullopt, {"Dismiss"}},
        {"2.0", "http://127.0.0.1:9/app", {"Cancel", "OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.value_or("(none)"));
        relaunch();
        defaults()->removeObjectForKey("MMVersionMsgURL");  // a message not shown keeps its address
        // The message is recorded before start(), which is when the manager reads it.
        if (c.message) manager()->recordVersionMessageWithUrl(*c.message, c.url);
        start();
        // 0.9 s then 0.1 s places the alert exactly one second after start-up.
        clock.advance(0.9);
        EXPECT_TRUE(platform::AlertView::visibleAlertViews().empty());
        clock.advance(0.1);
        auto alerts = platform::AlertView::visibleAlertViews();
        ASSERT_EQ(alerts.size(), c.buttons.empty() ? 0u : 1u);
        // No message, or a message for the version already running, shows no alert.
        if (alerts.empty()) continue;
        const auto& alert = alerts.front();
        EXPECT_EQ(alert->title(), "VarnexTests Version Alert");
        EXPECT_EQ(alert->message(),
                  "Version 2.0 of this application is now available from the App Store. Would you like to update now?");
        std::vector<std::string> buttons;
        for (long i = 0; i < alert->numberOfButtons(); ++i) buttons.push_back(alert->buttonTitleAtIndex(i));
        EXPECT_EQ(buttons, c.buttons);
        // Only an alert with a URL has a delegate to act on the choice; the dismiss-only alert
        // needs none.
        EXPECT_EQ(alert->delegate() != nullptr, c.url.has_value());
        // Dismissed so the next case starts with no alert visible.
        alert->clickButtonAtIndex(0);
    }
}

TEST_F(MedialetsAnalyticsManagerTest, OKOpensTheStoredAddressAndCancelOpensNothing) {
    const std::string url = "http://127.0.0.1:9/app";
    for (const char* button : {"Cancel", "OK"}) {
        relaunch();
        manager()->recordVersionMessageWithUrl("2.0", url);
        start();
        clock.advance(1);
        auto alerts = platform::AlertView::visibleAlertViews();
        ASSERT_EQ(alerts.size(), 1u);
        // Either button clears the stored message; only OK also clears the URL and opens it once.
        alerts.front()->clickButtonWithTitle(button);
        bool ok = std::string(button) == "OK";
        EXPECT_TRUE(defaults()->objectForKey("MMVersionMsg").isNull());
        EXPECT_EQ(defaults()->objectForKey("MMVersionMsgURL").isNull(), ok);
        auto opened = platform::Application::sharedApplication()->openedURLs();
        EXPECT_EQ(opened, ok ? std::vector<std::string>{url} : std::vector<std::string>{});
    }
}

// ---- Availability

TEST_F(MedialetsAnalyticsManagerTest, AvailabilityForTheAdSide) {
    // Before start-up the ad side is told the tracker is unavailable, with the caller's text
    // before the not-started reason, but not that it is shut down.
    EXPECT_TRUE(manager()->isUnavailableWithErrorMessage("Cannot load ads"));
    EXPECT_TRUE(log.contains("*MMT* Cannot load ads because the Medialets Tracking Library has not been started."));
    EXPECT_FALSE(manager()->isShutdownWithErrorMessage("Cannot load ads"));
    start();
    log.clear();
    EXPECT_FALSE(manager()->isUnavailableWithErrorMessage("Cannot load ads"));
    // A started tracker answers available without writing to the log.
    EXPECT_TRUE(log.lines().empty());
    manager()->setShutdown(true);
    // Shutting down makes both questions true and switches to the shut-down reason.
    EXPECT_TRUE(manager()->isUnavailableWithErrorMessage("Cannot load ads"));
    EXPECT_TRUE(manager()->isShutdownWithErrorMessage("Cannot load ads"));
    EXPECT_TRUE(log.contains("*MMT* Cannot load ads because the Medialets Tracking Library has been shut down on this device."));
}

// ---- Location interposition

namespace {

// Application-side location delegate that records each fix and error forwarded to it and answers
// the stop question from stopAfterFix.
class RecordingLocationDelegate : public platform::LocationManagerDelegate, public MedialetsLocationUpdatePolicy {
public:
    void locationManagerDidUpdateToLocationFromLocation(platform::LocationManager&, const platform::Location& fix,
                                                        const std::optional<platform::Location>&) override {
        fixes.push_back(fix);
    }
    void locationManagerDidFailWithError(platform::LocationManager&, const platform::Error& error) override {
        errors.push_back(error);
    }
    // Asked after a forwarded fix; true lets the manager stop updates of the application's
    // location manager.
    bool locationManagerShouldStopUpdatingLocation(platform::LocationManager&) override { return stopAfterFix; }

    std::vector<platform::Location> fixes;
    std::vector<platform::Error> errors;
    bool stopAfterFix = true;
};

}  // namespace

TEST_F(MedialetsAnalyticsManagerTest, TheTrackerStandsInFrontOfTheApplicationsLocationDelegate) {
    platform::LocationManager::setLocationServicesEnabled(true);
    auto appDelegate = std::make_shared<RecordingLocationDelegate>();
    appDelegate->stopAfterFix = false;
    auto locationManager = std::make_shared<platform::LocationManager>();
    locationManager->setDelegate(appDelegate);
    // Handing over the application's location manager with tracking off still turns location
    // tracking on: the manager installs itself as delegate, asks for best accuracy and starts
    // updates.
    manager()->initializeWithAppIDAppVersionLocationManagerLocationTracking("app-1", "1.0", locationManager, false);

    EXPECT_TRUE(manager()->locationTrackingEnabled());
    EXPECT_EQ(locationManager->delegate(), platform::pointerCast<platform::LocationManagerDelegate>(manager()));
    EXPECT_EQ(locationManager->desiredAccuracy(), platform::kLocationAccuracyBest);
    EXPECT_TRUE(locationManager->isUpdatingLocation());
    EXPECT_TRUE(log.contains("starting tracking (2.3 build 2) with location"));

    platform::Location fix(52.5163, 13.3777);
    platform::LocationManager::injectLocation(fix);
    // The fix is kept as currentLocation and also forwarded to the application's delegate.
    EXPECT_EQ(manager()->currentLocation(), fix);
    EXPECT_TRUE(log.contains("got new location: "));
    ASSERT_EQ(appDelegate->fixes.size(), 1u);
    EXPECT_TRUE(locationManager->isUpdatingLocation());  // the application's delegate asked to keep going

    appDelegate->stopAfterFix = true;
    platform::LocationManager::injectLocation(platform::Location(48.8584, 2.2945));
    EXPECT_FALSE(locationManager->isUpdatingLocation());
    EXPECT_EQ(appDelegate->fixes.size(), 2u);

    locationManager->startUpdatingLocation();
    // A denial error is forwarded, then tracking is turned off: the location is cleared, no
    // internal manager remains, and the application's delegate is put back in place of the
    // manager.
    platform::LocationManager::injectError(platform::LocationManager::deniedError());
    ASSERT_EQ(appDelegate->errors.size(), 1u);
    EXPECT_FALSE(manager()->locationTrackingEnabled());
    EXPECT_EQ(manager()->currentLocation(), std::nullopt);
    EXPECT_EQ(manager()->internalLocationManager(), nullptr);
    EXPECT_EQ(locationManager->delegate(), platform::pointerCast<platform::LocationManagerDelegate>(appDelegate));
    EXPECT_TRUE(log.contains("location tracking disabled"));
}

TEST_F(MedialetsAnalyticsManagerTest, LocationTrackingOnMakesALocationManagerOfItsOwn) {
    platform::LocationManager::setLocationServicesEnabled(true);
    // With no location manager given and tracking on, the manager makes its own and stops it after
    // the first fix.
    manager()->initializeWithAppIDAppVersionLocationManagerLocationTracking("app-1", "1.0", nullptr, true);
    ASSERT_TRUE(manager()->internalLocationManager());
    EXPECT_TRUE(manager()->internalLocationManager()->isUpdatingLocation());
    platform::Location fix(40.0, -74.0);
    platform::LocationManager::injectLocation(fix);
    EXPECT_EQ(manager()->currentLocation(), fix);
    EXPECT_FALSE(manager()->internalLocationManager()->isUpdatingLocation());  // stops after a fix
}
