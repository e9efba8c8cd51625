// The Medialets tracking tests' fixture: a fresh home, the manual clock, Wi-Fi, uploads to a
// refused loopback port unless a test names its peer, and the library's log captured at the
// internal level.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/network_reachability.h"
#include "src/ads/medialets/analytics/medialets_analytics_manager.h"
#include "src/ads/medialets/analytics/mm_broadcaster.h"
#include "tests/support/temp_home.h"

// The home of a test in memory when the machine has such a folder: a test of thousands of
// commits waits for the disk otherwise, which says nothing about what it tests. A base placed
// before MedialetsTest, so the home is made there:
//   class QueueProcessesTest : private HomeInMemory, public MedialetsTest {};
struct HomeInMemory {
    HomeInMemory() : previous(std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt) {
        if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    }
    ~HomeInMemory() {
        if (previous)
            ::setenv("TMPDIR", previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    std::optional<std::string> previous;
};

class MedialetsTest : public platform::testing::TempHomeTest {
protected:
    MedialetsTest() {
        platform::NetworkReachability::setNetwork(platform::NetworkReachability::Network::WiFi);
        // Uploads that a test does not point at its own peer go nowhere: a refused loopback port.
        for (const char* name : {"medialets_tracking_url", "medialets_test_tracking_url"})
            platform::Settings::setHostValue(name, "http://127.0.0.1:1/event");
        setLogLevel("VERBOSE");
    }
    // An upload still on its way when the test ends would outlive it: its end is awaited.
    ~MedialetsTest() override {
        platform::RunLoop::current().runUntil([] { return MMBroadcaster::asynchronousUploadsInFlight() == 0; }, 20);
    }

    static std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standardUserDefaults(); }
    static std::shared_ptr<MedialetsAnalyticsManager> manager() { return MedialetsAnalyticsManager::sharedInstance(); }

    // The level in the user defaults, as an application would set it.
    static void setLogLevel(const std::string& level) { defaults()->setObjectForKey(level, "MMLogLevel"); }

    // Start-up as the application does it.
    static void start(const std::optional<std::string>& appID = std::string("app-1")) {
        manager()->initializeWithAppIDAppVersionLocationManagerLocationTracking(appID, std::string("1.0"), nullptr, false);
    }

    // The next launch: every singleton dropped, the log level set again (it lives in the defaults).
    void relaunch() { home.relaunch(); }

    std::size_t linesContaining(const std::string& fragment) const {
        std::size_t n = 0;
        for (const std::string& line : log.lines())
            if (line.find(fragment) != std::string::npos) ++n;
        return n;
    }

    platform::testing::ManualClock clock;
    platform::testing::LogCapture log;
    platform::testing::EnvironmentOverride environment;
};
