// `rotate` turns the phone: the example's screens that turn with it do, and come back
// upright; those shown over the tab bar's screens, which are portrait only, stay upright
// with the status bar.
#include <gtest/gtest.h>

#include "tests/host/host_run.h"

namespace {

TEST(HostRotate, TheExamplesRotatableScreensTurnWithThePhoneAndBack) {
    struct Case {
        const char* screen;
        std::vector<std::string> args;
        const char* reach;      // the script that opens the screen
        const char* turned;     // in the screen printed after "rotate left"
        const char* upright;    // in the screen printed after "rotate portrait"
    };
    const Case cases[] = {
        {"AdMob landing page", {"--ad-type", "admob"}, "tap ad\n",
         "NavigationBar (0, 0, 480, 44) title=\"Subscribe\" left=\"Done\"",
         "NavigationBar (0, 0, 320, 44) title=\"Subscribe\" left=\"Done\""},
        {"Millennial overlay", {"--ad-type", "millennial"}, "wait 2.5\ntap ad\nwait 1\n",
         "MMFullscreenOverlayView (0, 20, 320, 460)", "MMFullscreenOverlayView (0, 20, 320, 460)"},
        {"photo viewer", {}, "tab Photos\ntap 0\n", "ScrollView (0, 0, 330, 460)", "ScrollView (0, 0, 330, 460)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        ScratchFolder home;
        std::vector<std::string> args{"--home", home.path(), "--script", "-"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        HostRun run = runHost(args, std::string(c.reach) + "rotate left\nrotate right\nrotate portrait\n");
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        std::string left = screenAfter(run.out, "rotate left");
        EXPECT_NE(left.find(c.turned), std::string::npos) << left;
        EXPECT_NE(left.find("; phone turned left"), std::string::npos) << left;
        EXPECT_NE(screenAfter(run.out, "rotate right").find(c.turned), std::string::npos) << run.out;
        std::string upright = screenAfter(run.out, "rotate portrait");
        EXPECT_NE(upright.find(c.upright), std::string::npos) << upright;
        EXPECT_EQ(upright.find("phone turned"), std::string::npos) << upright;
    }
}

}  // namespace
