/*
 * Checks the shared audio session. Before initialize, currentRoute fails and clears the route, and
 * initialize succeeds only once. After that the route comes from the host's route setting:
 * "(none)" means no route, "(failure)" means a failed read, and with no setting the route is the
 * speaker.
 */
#include "platform/device/audio_session.h"

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace platform {
namespace {

class AudioSessionTest : public testing::TempHomeTest {};

TEST_F(AudioSessionTest, InitializesOnceAndReadsTheRouteFromTheSetting) {
    auto* session = &AudioSession::shared();
    // Seeded so that each call is seen to overwrite or clear it, even when the call fails.
    std::optional<std::string> route = "stale";
    EXPECT_EQ(session->currentRoute(route), AudioSessionStatus::NotInitialized);
    EXPECT_FALSE(route);
    EXPECT_EQ(session->initialize(), AudioSessionStatus::Ok);
    EXPECT_EQ(session->initialize(), AudioSessionStatus::AlreadyInitialized);

    struct Case { const char* setting; AudioSessionStatus status; std::optional<std::string> route; };
    for (const Case& c : {Case{"Headphone", AudioSessionStatus::Ok, "Headphone"}, Case{"", AudioSessionStatus::Ok, ""},
                          Case{"(none)", AudioSessionStatus::Ok, std::nullopt},
                          Case{"(failure)", AudioSessionStatus::Failed, std::nullopt}}) {
        SCOPED_TRACE(c.setting);
        Settings::setHostValue(kAudioRouteSetting.name, c.setting);
        route = "stale";
        EXPECT_EQ(session->currentRoute(route), c.status);
        EXPECT_EQ(route, c.route);
    }
    // With the setting removed, the default applies.
    Settings::removeHostValue(kAudioRouteSetting.name);
    EXPECT_EQ(session->currentRoute(route), AudioSessionStatus::Ok);
    EXPECT_EQ(route, "Speaker");  // the default: the phone's own speaker
}

}  // namespace
}  // namespace platform
