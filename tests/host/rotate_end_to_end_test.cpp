// `rotate` turns the phone: the example's screens that turn with it (the AdMob landing and
// video pages) do, and come back upright; those shown over the tab bar's screens, which are
// portrait only (the photo viewer, the Millennial overlay), stay upright with the status bar.
#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"

namespace {

TEST(HostRotate, TheExamplesRotatableScreensTurnWithThePhoneAndBack) {
    struct Case {
        const char* screen;
        std::vector<std::string> args;
        const char* reach;      // the script that opens the screen
        const char* turned;     // in the screen printed after "rotate left"
        const char* upright;    // in the screen printed after "rotate portrait"
        const char* adReply = nullptr;  // the AdMob ad the example serves instead of its own
    };
    // An ad whose click plays the example's video on the AdMob video page.
    const char* movieAd = R"({"text":"Varnex Daily: watch the hands-on","8":"Varnex Daily","18":"url",)"
                          R"("204":"/static/iphone/img/varnex_daily_icon.png","refreshInterval":0,)"
                          R"("o":{"a":"movie","u":"http://127.0.0.1:28470/video/hands-on.m4v"}})";
    const Case cases[] = {
        {"AdMob landing page", {"--ad-type", "admob"}, "tap ad\n",
         "NavigationBar (0, 0, 480, 44) title=\"Subscribe\" left=\"Done\"",
         "NavigationBar (0, 0, 320, 44) title=\"Subscribe\" left=\"Done\""},
        {"Millennial overlay", {"--ad-type", "millennial"}, "wait 2.5\ntap ad\nwait 1\n",
         "MMFullscreenOverlayView (0, 20, 320, 460)", "MMFullscreenOverlayView (0, 20, 320, 460)"},
        {"photo viewer", {}, "tab Photos\ntap 0\n", "ScrollView (0, 0, 330, 460)", "ScrollView (0, 0, 330, 460)"},
        // Its splash, before the movie (which ends at once on the host).
        {"AdMob video page", {"--ad-type", "admob"}, "tap ad\n", "Button (425, 280, 50, 30) title=\"Done\"",
         "Button (265, 440, 50, 30) title=\"Done\"", movieAd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        ScratchFolder home;
        std::vector<std::string> args{"--home", home.file("home"), "--script", "-"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.adReply) {
            int port = copyExampleBundle(home.file("bundle"));
            ASSERT_NE(port, 0);
            ASSERT_TRUE(platform::writeFileAtomically(home.file("bundle/feeds/admob/ad_source.php"),
                                                      withExamplePort(c.adReply, kExampleBundlePort, port)));
            args.insert(args.end(), {"--bundle", home.file("bundle")});
        }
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
