// The analytics tests' fixture: a fresh home, the manual clock, the library's service
// addresses on 127.0.0.1 (nothing here may reach the defaults), and atomic writes that do
// not flush to the disk. Start-up uploads still in flight are waited for before the device
// goes away.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/foundation/file_system_testing.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "src/analytics/flurry_api.h"
#include "src/analytics/flurry_session.h"
#include "src/analytics/flurry_session_testing.h"
#include "src/analytics/flurry_session_uploads.h"
#include "tests/support/temp_home.h"

class AnalyticsTest : public platform::testing::TempHomeTest {
protected:
    static constexpr const char* kKey = "TESTKEY0123456789ABC";

    AnalyticsTest() {
        platform::Settings::setHostValue(kFlurryServerURLSetting.name, "http://127.0.0.1:9/aap.do");
        platform::Settings::setHostValue(kFlurryCanvasURLSetting.name, "http://127.0.0.1:9/getCanvas.do");
        platform::Settings::setHostValue(kFlurryLandscapeCanvasURLSetting.name, "http://127.0.0.1:9/getCanvasLandscape.do");
        platform::Settings::setHostValue(kFlurryAppStoreURLSetting.name, "http://127.0.0.1:9/getIPhoneApp.do");
        // Every recorded event saves the whole session: a test that fills the log writes the
        // file a thousand times, which must not wait for a thousand flushes to the disk.
        platform::testing::setAtomicWritesFlushToDisk(false);
    }
    ~AnalyticsTest() override {
        platform::testing::setAtomicWritesFlushToDisk(true);
        flurry::testing::setSessionSavesPaused(false);
    }

    void TearDown() override { waitForStartUpUploads(); }

    // Turns the main loop until this launch's start-up uploads are done.
    static bool waitForStartUpUploads(double seconds = 30) {
        return platform::RunLoop::main().runUntil([] { return flurry_uploads::startUpUploadsInFlight() == 0; }, seconds);
    }

    // FlurryAPI::startSession with the test key; the new current session.
    std::shared_ptr<FlurrySession> start() {
        FlurryAPI::startSession(kKey);
        auto session = FlurrySession::currentSession();
        EXPECT_TRUE(session);
        return session;
    }

    platform::testing::ManualClock clock;
};
