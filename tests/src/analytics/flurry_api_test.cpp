/*
 * Exercises the public FlurryAPI entry points against the fixture's home and manual clock:
 * starting sessions and watching the app lifecycle, calls made with no session, the service
 * addresses, the refused AppCircle banner, exceptions kept inside the API, the heartbeat, and
 * sessions started with location services. Each test drives the API, then checks the result
 * through FlurrySession, the application object, alert views, the notification center or the
 * location manager. home.relaunch() begins a new launch: state held for the run is expected to be
 * gone afterwards, while files in the home remain.
 */
#include <gmock/gmock.h>

#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/view.h"
#include "src/analytics/flurry_heart_beater.h"
#include "src/analytics/flurry_location.h"
#include "tests/src/analytics/analytics_test.h"

namespace {

class FlurryAPITest : public AnalyticsTest {};

// The second start finds the first session still in its current file and stores it as crashed. If
// the lifecycle observers were registered twice, the single activation after 11 s away (past the
// resume window) would store more than one session.
TEST_F(FlurryAPITest, ASecondStartDoesNotWatchTheLifecycleTwice) {
    start();
    start();  // the first session, still in its file, is stored as crashed
    ASSERT_EQ(FlurrySession::savedSessions().size(), 1u);
    auto app = platform::Application::sharedApplication();
    app->resignActive();
    clock.advance(11);
    app->becomeActive();  // once: stores the second session and starts a third
    EXPECT_EQ(FlurrySession::savedSessions().size(), 2u);
    // Terminating stores the third session, so the saved count reaches three.
    app->terminate();
    EXPECT_EQ(FlurrySession::savedSessions().size(), 3u);
}

// Each forward runs with no current session, and none of them may create one.
TEST_F(FlurryAPITest, WithoutASessionForwardsDoNothing) {
    FlurryAPI::logEvent("early");
    FlurryAPI::countPageView();
    FlurryAPI::setAge(30);
    FlurryAPI::pauseSession();
    FlurryAPI::resumeSession();
    FlurryAPI::endSession();
    EXPECT_FALSE(FlurrySession::currentSession());
}

// The first four values come from the host settings the fixture sets; the setter override holds
// only for the running launch.
TEST_F(FlurryAPITest, AddressesStartFromTheSettingsAndTheSettersReplaceThem) {
    EXPECT_EQ(FlurryAPI::serverURL(), "http://127.0.0.1:9/aap.do");
    EXPECT_EQ(FlurryAPI::canvasURL(), "http://127.0.0.1:9/getCanvas.do");
    EXPECT_EQ(FlurryAPI::landscapeCanvasURL(), "http://127.0.0.1:9/getCanvasLandscape.do");
    EXPECT_EQ(FlurryAPI::appStoreURL(), "http://127.0.0.1:9/getIPhoneApp.do");
    FlurryAPI::setServerURL("http://127.0.0.1:10/aap.do");
    EXPECT_EQ(FlurryAPI::serverURL(), "http://127.0.0.1:10/aap.do");
    home.relaunch();
    EXPECT_EQ(FlurryAPI::serverURL(), "http://127.0.0.1:9/aap.do") << "for the run only";
}

// AppCircle is off by default here, so a banner request returns null and shows one alert with an
// empty title and a single Cancel button.
TEST_F(FlurryAPITest, ABannerWithAppCircleDisabledIsAnAlertAndNull) {
    auto parent = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 480));
    EXPECT_FALSE(FlurryAPI::appCircleEnabled());
    EXPECT_EQ(FlurryAPI::getHookXLocYLocView("banner", 0, 0, parent), nullptr);
    auto alerts = platform::AlertView::visibleAlertViews();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "");
    EXPECT_EQ(alerts[0]->message(),
              "AppCircle is disabled. Please enable AppCircle from Flurry SDK before using AppCircle banners.");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "Cancel");
}

// After the reset, every sandbox path lookup asserts, so startSession and logEvent hit exceptions
// inside. Each must be caught and, with error logging on, reported by the two lines checked below.
// The paths are restored before those checks.
TEST_F(FlurryAPITest, NothingEscapesAPublicOperation) {
    platform::testing::LogCapture log;
    FlurryAPI::setShowErrorInLogEnabled(true);
    auto paths = platform::Sandbox::paths();
    platform::Sandbox::reset();  // every path now fails with an assertion
    EXPECT_NO_THROW(FlurryAPI::startSession(kKey));
    EXPECT_NO_THROW(FlurryAPI::logEvent("a"));
    platform::Sandbox::configure(paths);
    EXPECT_THAT(log.lines(), testing::Contains("Flurry: Caught Exception in Flurry Analytics Code"));
    EXPECT_THAT(log.lines(), testing::Contains(testing::StartsWith("Flurry: Name:NSInternalInconsistencyException Reason:")));
}

// The heartbeat posts with no object once per second of manual clock, and a second start reuses
// the same beater.
TEST_F(FlurryAPITest, TheHeartbeatPostsOnceASecond) {
    int beats = 0;
    auto owner = std::make_shared<int>(0);
    platform::NotificationCenter::defaultCenter().addObserver(owner, kFlurryHeartBeatNotification, nullptr,
                                                              [&](const platform::Notification& n) {
                                                                  EXPECT_FALSE(n.object);
                                                                  ++beats;
                                                              });
    start();
    auto beater = FlurryHeartBeater::instance();
    ASSERT_TRUE(beater);
    start();
    EXPECT_EQ(FlurryHeartBeater::instance(), beater) << "one heartbeat for the run";
    clock.advance(5);
    EXPECT_EQ(beats, 5);
    // The test's own reference must go, or the shared pointer would keep the beater alive across
    // the relaunch.
    beater.reset();
    home.relaunch();
    clock.advance(3);
    EXPECT_EQ(beats, 5) << "gone with the launch";
}

// The fix is fresh with horizontal accuracy 50 and vertical 30, good enough to stop the search;
// endSession copies it to the session with accuracy (50 + 30) / 2 = 40.
TEST_F(FlurryAPITest, StartingWithLocationServicesSearchesAndEachEndRecordsTheFix) {
    auto manager = FlurryAPI::startSessionWithLocationServices(kKey);
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->isUpdatingLocation());
    auto session = FlurrySession::currentSession();
    platform::LocationManager::injectLocation(platform::Location({48.5, 2.25}, 0, 50, 30, platform::Date::now()));
    EXPECT_FALSE(manager->isUpdatingLocation()) << "accurate enough";
    FlurryAPI::endSession();
    EXPECT_EQ(session->latitude(), 48.5);
    EXPECT_EQ(session->longitude(), 2.25);
    EXPECT_EQ(session->accuracy(), 40.0f);
}

}  // namespace
