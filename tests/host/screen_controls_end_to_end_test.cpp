// What the screen dump shows can be named in a command the way the dump writes it: a back
// button by `back` or by its title, an image-only control as [image "down"], the photo
// grid's pull-to-refresh by `pull`. An address the app hands to the system to open
// outside it is printed under the screen.
#include <gtest/gtest.h>

#include "tests/host/host_run.h"

namespace {

// Runs `steps` on a fresh home with the example and the extra options `args`.
HostRun runSteps(const ScratchFolder& home, const std::vector<std::string>& args, const char* steps) {
    std::vector<std::string> all{"--home", home.path(), "--script", "-"};
    all.insert(all.end(), args.begin(), args.end());
    return runHost(all, std::string(steps) + "\n");
}

TEST(HostScreenControls, WhatTheDumpShowsIsReachedByTheNameItShows) {
    struct Case {
        const char* steps;
        const char* step;  // the step whose screen is checked
        const char* shownAfter;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        // A feed tab moved into More: its bar shows back="More", and `back` returns there.
        {"customize Top Stories 6\ntab Top Stories\nback", "back", "NavigationBar (0, 0, 320, 44) title=\"More\""},
        {"tap 0\npress Back", "press Back", "NavigationBar (0, 0, 320, 44) title=\"\""},
        {"tap 0\npress [image \"down\"]", "press [image \"down\"]",
         "title=\"Listen: the morning briefing & weather\""},
        {"tap 0\npress [action]\npress View in Browser", "press View in Browser",
         "items=[[image \"back\"] (disabled), [image \"forward\"] (disabled), \"Safari\", \"[refresh]\"]"},
        // The grid's header follows the pull ("Release to refresh..." while held open).
        {"tab Photos\npull", "pull", "RefreshTableHeaderView (0, -30, 320, 30)"},
        // The ad's browser names its arrows by what they do.
        {"tap ad", "tap ad", "items=[[image \"back\"] (disabled), [image \"forward\"] (disabled),",
         {"--ad-type", "admob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        ScratchFolder home;
        HostRun run = runSteps(home, c.args, c.steps);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("varnex: "), std::string::npos) << run.err;
        std::string after = screenAfter(run.out, c.step);
        EXPECT_TRUE(has(after, c.shownAfter)) << after;
    }
}

TEST(HostScreenControls, AnAddressOpenedOutsideTheAppIsPrintedUnderTheScreen) {
    struct Case {
        std::vector<std::string> args;
        const char* steps;
        const char* step;
        const char* address;
    };
    const Case cases[] = {
        {{}, "tap 0\npress [action]\npress View in Browser\npress Safari", "press Safari",
         "http://127.0.0.1:28470/subscribe.html?story=park"},
        {{"--ad-type", "admob"}, "tap ad\npress [action]\npress Launch Safari", "press Launch Safari",
         "http://127.0.0.1:28470/subscribe.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        ScratchFolder home;
        HostRun run = runSteps(home, c.args, c.steps);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string line = std::string("\n-- handed to the system to open outside the app: ") + c.address + "\n";
        EXPECT_TRUE(has(screenAfter(run.out, c.step), line)) << run.out;
        EXPECT_EQ(run.out.find(line), run.out.rfind(line)) << "printed once\n" << run.out;
    }
}

}  // namespace
