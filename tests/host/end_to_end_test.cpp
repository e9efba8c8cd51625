// The `varnex` program on the example bundle, as a user runs it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/foundation/file_system.h"
#include "platform/foundation/property_list.h"
#include "tests/host/host_run.h"

namespace {

// The tab bar's own line from a printed screen, from "TabBar " up to its newline (or to the end
// when no newline follows), or "" when the screen has no tab bar, so the tests compare the whole
// line at once.
std::string tabBarLine(const std::string& screen) {
    auto at = screen.find("TabBar ");
    if (at == std::string::npos) return {};
    return screen.substr(at, screen.find('\n', at) - at);
}

// One run with a one-step script checks the launch screen's tabs, the first feed and the header,
// then the order of the rest of the modules in the More list, and finally that the e-mail module's
// SMTP password shows up nowhere in the output or in any saved defaults file.
TEST(HostEndToEnd, ExampleBundleShowsEveryModuleTabInConfiguredOrder) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"}, "tab More\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string launch = screenAfter(run.out, "launch");
    // The asterisk marks the selected tab; with five slots, the modules after the fourth go into
    // "More".
    EXPECT_EQ(tabBarLine(launch), "TabBar (0, 411, 320, 49) items=[\"Top Stories\"*, \"World News\", \"Tech Blog\", \"Photos\", \"More\"]")
        << launch;
    EXPECT_NE(launch.find("text=\"City council approves the new riverside park\""), std::string::npos)
        << "the first tab's feed list, loaded from the example server";
    EXPECT_NE(launch.find("tag=1234"), std::string::npos) << "the header picture behind the navigation bar";
    // The rest of the modules, in order, in the "More" list.
    std::string more = screenAfter(run.out, "tab More");
    // The order is checked by comparing where each row's text first appears in the printed More
    // list.
    auto nearby = more.find("text=\"Nearby\""), tip = more.find("text=\"Send a Tip\""), contact = more.find("text=\"Contact\"");
    ASSERT_NE(nearby, std::string::npos) << more;
    EXPECT_LT(nearby, tip);
    EXPECT_LT(tip, contact);
    // The host also prints a screen at exit; an empty one would mean the run stopped early.
    EXPECT_NE(screenAfter(run.out, "exit"), "");
    // The SMTP password of the example's e-mail module is in neither the output nor the defaults.
    EXPECT_EQ(run.out.find("example-smtp-password"), std::string::npos);
    EXPECT_EQ(run.err.find("example-smtp-password"), std::string::npos);
    // Every preferences file the run wrote is checked, and there must be at least one so the loop
    // cannot pass by finding nothing.
    auto prefs = platform::contentsOfDirectory(home.file("Library/Preferences"));
    ASSERT_TRUE(prefs && !prefs->empty());
    for (const auto& name : *prefs) {
        // Each file has to parse as a property list; the server name is kept in it, but neither a
        // password key nor the password text may appear, even in the raw file.
        auto defaults = platform::readPropertyListFile(home.file("Library/Preferences/" + name));
        ASSERT_TRUE(defaults) << name;
        EXPECT_EQ((*defaults)["servername"].stringValue(), "127.0.0.1");
        EXPECT_FALSE(defaults->contains("password"));
        EXPECT_EQ(platform::readFileString(home.file("Library/Preferences/" + name))->find("example-smtp-password"),
                  std::string::npos);
    }
}

TEST(HostEndToEnd, SavedTabOrderSurvivesTheNextRunOnTheSameHome) {
    ScratchFolder home;
    // Each customize step moves the named tab to the given position: Contact to 0, then Photos to
    // 1, so it lands just after Contact.
    HostRun first = runHost({"--home", home.path(), "--script", "-"}, "customize Contact 0\ncustomize Photos 1\n");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string expected =
        "TabBar (0, 411, 320, 49) items=[\"Contact\"*, \"Photos\", \"Top Stories\", \"World News\", \"More\"]";
    // The second run has no script and the same home, so any tab order it shows must have been
    // read back from the first run's saved defaults.
    HostRun second = runHost({"--home", home.path()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(tabBarLine(screenAfter(second.out, "launch")), expected) << second.out;
    // Contact is now the first and selected tab, so the launch screen is its form, with the Cancel
    // and Submit bar.
    EXPECT_NE(screenAfter(second.out, "launch").find("items=[\"Cancel\", \"Submit\"]"), std::string::npos);
    // A third run without changes keeps it.
    HostRun third = runHost({"--home", home.path()});
    EXPECT_EQ(tabBarLine(screenAfter(third.out, "launch")), expected);
}

TEST(HostEndToEnd, ACustomizedTabOrderSurvivesAKilledProcess) {
    ScratchFolder home;
    {
        // The host runs in the background so it can be killed instead of exiting normally; the
        // order must then already be saved by the step itself, not by the shutdown.
        BackgroundHost first({"--home", home.path(), "--script", "-"});
        first.send("customize Photos 0\n");
        ASSERT_TRUE(first.waitForOutput("== customize Photos 0 =="));
        // The second "TabBar (" is the customize step's screen (the first is the launch's), so the
        // kill comes only after the step has finished.
        ASSERT_TRUE(first.waitForOutput("TabBar (", 2));  // the step's screen is out
        first.kill();
    }
    HostRun second = runHost({"--home", home.path()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(tabBarLine(screenAfter(second.out, "launch")),
              "TabBar (0, 411, 320, 49) items=[\"Photos\"*, \"Top Stories\", \"World News\", \"Tech Blog\", \"More\"]")
        << second.out;
}

TEST(HostEndToEnd, ScriptStepsPrintTheScreenAndReportWhatCannotBeDone) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "# reach a tab inside More\ntab Contact\nback\n\ntab 1\nback\nfly away\nwait 0.01\nscreen\n");
    // Status 1 reports that some steps were refused, yet the run goes on: the wait, screen and
    // exit markers still follow.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(screenAfter(run.out, "tab Contact").find("items=[\"Cancel\", \"Submit\"]"), std::string::npos) << run.out;
    EXPECT_NE(screenAfter(run.out, "tab 1").find("\"World News\"*"), std::string::npos) << run.out;
    // A form (a bar with Cancel and Submit) and a tab's first screen: neither has a back button.
    const std::string noBackButton = "varnex: back: the screen shows no back button";
    // The refusal has to appear twice, once for each back step, so the second search starts just
    // past the first match.
    const auto first = run.err.find(noBackButton);
    ASSERT_NE(first, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(noBackButton, first + 1), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("varnex: script line 7: unknown command \"fly\""), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("== wait 0.01 =="), std::string::npos);
    EXPECT_NE(run.out.find("== screen =="), std::string::npos);
    EXPECT_NE(run.out.find("== exit =="), std::string::npos);
}

// The story page's up and down arrows are images only: the dump and `press` name them by
// their images' names.
TEST(HostEndToEnd, TheStoryPagesArrowsArePressedByTheirImagesNames) {
    ScratchFolder home;
    // The third step is the second "press up": after "press down" it goes back to the first story.
    // The first "press up" is refused because that arrow starts out disabled.
    HostRun run = runHost({"--home", home.path(), "--script", "-"}, "tap 0\npress up\npress down\npress up\n");
    ASSERT_EQ(run.status, 1) << "the first story has no story above it\n" << run.err;
    EXPECT_NE(run.err.find("varnex: press up: \"up\" is disabled"), std::string::npos) << run.err;
    EXPECT_NE(screenAfter(run.out, "tap 0").find("segments=[[image \"up\"] (disabled), [image \"down\"]]"), std::string::npos)
        << run.out;
    EXPECT_NE(screenAfter(run.out, "press down").find("title=\"Listen: the morning briefing & weather\""), std::string::npos)
        << run.out;
    // The second occurrence of "press up" is the one that follows "press down".
    EXPECT_NE(screenAfter(run.out, "press up", 2).find("title=\"City council approves the new riverside park\""),
              std::string::npos)
        << run.out;
}

// Usage errors end with status 2, a missing bundle with 1, and --help with 0; a refused start
// prints no screen.
TEST(HostEndToEnd, BadArgumentsAndMissingBundle) {
    HostRun bad = runHost({"--run-for", "soon"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--run-for needs a number of seconds"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("usage: varnex"), std::string::npos);

    HostRun unknown = runHost({"--colour"});
    EXPECT_EQ(unknown.status, 2);

    HostRun adType = runHost({"--ad-type", "bogus"});
    EXPECT_EQ(adType.status, 2);
    // An unknown ad type is refused with the full list of accepted names and the value that was
    // given.
    EXPECT_NE(adType.err.find("--ad-type needs one of admob, custom, dart, google_adsense, medialets, millennial, not \"bogus\""),
              std::string::npos)
        << adType.err;
    EXPECT_EQ(adType.out, "");

    ScratchFolder scratch;
    // The script is read before the app launches: nothing is printed.
    HostRun noScript = runHost({"--home", scratch.file("home"), "--script", scratch.file("no-such-script")});
    EXPECT_EQ(noScript.status, 2);
    EXPECT_NE(noScript.err.find("varnex: cannot read the script " + scratch.file("no-such-script")), std::string::npos)
        << noScript.err;
    EXPECT_EQ(noScript.out, "");

    HostRun missing = runHost({"--bundle", scratch.file("nowhere"), "--home", scratch.file("home")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no bundle folder at"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.out, "");

    HostRun help = runHost({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: varnex"), std::string::npos);
    // What makes runs repeatable is said where a scripter looks.
    EXPECT_NE(help.out.find("Nothing in the app runs while the host waits for its next line"), std::string::npos) << help.out;
    // So are the ad types --ad-type takes, which a wrong name alone used to show.
    EXPECT_TRUE(has(help.out, "--ad-type NAME runs the app as if its global.plist named the ad type NAME: admob, custom, dart,\n"
                              "google_adsense, medialets, millennial.\n"))
        << help.out;
}

// Input the host used to take without a word (a folder for a script, an endless wait, a
// row written as a float or in hex, a text for seconds, a photo folder that is not there, a
// "picture" that is none): each is refused, or said, with a line naming the value.
TEST(HostEndToEnd, InputThatCannotBeMeantIsRefusedNamingTheValue) {
    // A folder holding a .png file that is really text, for the photo-picking case at the end of
    // the table.
    ScratchFolder scratch;
    ASSERT_TRUE(platform::createDirectory(scratch.file("photos")));
    ASSERT_TRUE(platform::writeFileAtomically(scratch.file("photos/notes.png"), std::string_view("not a picture")));
    struct Case {
        const char* name;
        const char* variable;  // set to `value` for the run, or null
        const char* value;
        const char* script;    // on standard input, or null: --script names the scratch folder
        int status;
        // In the failing cases the text is searched with the "varnex: " prefix; in the status-0
        // case it is searched as it is, in the log.
        std::string says;      // after "varnex: " on standard error, or (status 0) in the log
    };
    const std::string photos = scratch.file("photos"), nowhere = scratch.file("nowhere");
    const Case cases[] = {
        {"a folder for a script", nullptr, nullptr, nullptr, 2, "the script " + scratch.path() + " is a folder, not a file\n"},
        {"wait inf", nullptr, nullptr, "wait inf\n", 1, "script line 1: wait needs a number of seconds from 0 to 86400, not \"inf\""},
        {"wait 1e9", nullptr, nullptr, "wait 1e9\n", 1, "script line 1: wait needs a number of seconds from 0 to 86400, not \"1e9\""},
        {"tap 1e3", nullptr, nullptr, "tap 1e3\n", 1, "script line 1: tap needs a row number (or SECTION,ROW), not \"1e3\""},
        {"tap 0x1", nullptr, nullptr, "tap 0x1\n", 1, "script line 1: tap needs a row number (or SECTION,ROW), not \"0x1\""},
        {"seconds as text", "VARNEX_MOVIE_PLAYBACK_SECONDS", "abc", "", 2,
         "VARNEX_MOVIE_PLAYBACK_SECONDS needs a number of seconds from 0 to 86400, not \"abc\""},
        // The movie's seconds are read as wait reads its own.
        {"seconds in hex", "VARNEX_MOVIE_PLAYBACK_SECONDS", "0x10", "", 2,
         "VARNEX_MOVIE_PLAYBACK_SECONDS needs a number of seconds from 0 to 86400, not \"0x10\""},
        {"seconds with an exponent", "VARNEX_MOVIE_PLAYBACK_SECONDS", "1e9", "", 2,
         "VARNEX_MOVIE_PLAYBACK_SECONDS needs a number of seconds from 0 to 86400, not \"1e9\""},
        {"seconds past a day", "VARNEX_MOVIE_PLAYBACK_SECONDS", "86401", "", 2,
         "VARNEX_MOVIE_PLAYBACK_SECONDS needs a number of seconds from 0 to 86400, not \"86401\""},
        {"no photo folder", "VARNEX_PHOTO_LIBRARY_FOLDER", nowhere.c_str(), "", 2,
         "VARNEX_PHOTO_LIBRARY_FOLDER names no folder: \""},
        {"a file that is no picture", "VARNEX_PHOTO_LIBRARY_FOLDER", photos.c_str(),
         "tab More\ntab Send a Tip\npress [camera]\ntap 0\n", 0, "notes.png is not a picture that can be read; nothing is picked"},
    };
    // Each case gets its own home folder, named after the case, so no state carries from one case
    // to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is set only around the host run and unset right after, so later cases and
        // tests do not inherit it.
        if (c.variable) setenv(c.variable, c.value, 1);
        // With no script given, --script names the scratch folder itself, which the host refuses
        // because it is a folder.
        HostRun run = runHost({"--home", scratch.file(std::string("home-") + c.name), "--script", c.script ? "-" : scratch.path()},
                              c.script ? c.script : "");
        if (c.variable) unsetenv(c.variable);
        EXPECT_EQ(run.status, c.status) << run.err;
        // A nonzero status expects the "varnex: " prefix; status 0 expects the bare text.
        EXPECT_TRUE(has(run.err, c.status ? "varnex: " + c.says : c.says)) << run.err;
        // Refused before launch, nothing is shown; refused lines leave the rest of the run.
        EXPECT_EQ(has(run.out, "== launch =="), c.status != 2) << run.out;
    }
}

// Three broken bundles, each with its own home: no global.plist, a truncated one, and one whose
// root is an array. Each still launches with status 0 and explains the problem on standard error.
TEST(HostEndToEnd, MissingOrUnreadableConfigurationStartsWithNoTabsAndSaysWhy) {
    ScratchFolder scratch;
    std::string bundle = scratch.file("bundle");
    // An empty folder is enough to stand as a bundle, but it has no global.plist.
    platform::createDirectory(bundle);
    HostRun missing = runHost({"--bundle", bundle, "--home", scratch.file("home1")});
    EXPECT_EQ(missing.status, 0) << missing.err;
    EXPECT_NE(missing.err.find("has no global.plist; the app starts with every configuration key absent"), std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("error initializing global variables is"), std::string::npos);
    // With every configuration key absent, the tab bar is still drawn, with no items.
    EXPECT_EQ(tabBarLine(screenAfter(missing.out, "launch")), "TabBar (0, 411, 320, 49) items=[]") << missing.out;

    // The XML stops in the middle of a dictionary, so it cannot be parsed.
    platform::writeFileAtomically(bundle + "/global.plist", std::string_view("<plist><dict><key>modules"));
    HostRun broken = runHost({"--bundle", bundle, "--home", scratch.file("home2")});
    EXPECT_EQ(broken.status, 0) << broken.err;
    EXPECT_NE(broken.err.find("global.plist cannot be read ("), std::string::npos) << broken.err;
    EXPECT_NE(screenAfter(broken.out, "launch").find("TabBar"), std::string::npos);

    // This one is well-formed, but the root is an array, not a dictionary.
    platform::writeFileAtomically(bundle + "/global.plist",
                                  std::string_view("<plist><array><string>modules</string></array></plist>"));
    HostRun array = runHost({"--bundle", bundle, "--home", scratch.file("home3")});
    EXPECT_EQ(array.status, 0) << array.err;
    EXPECT_NE(array.err.find("global.plist holds no dictionary at its root; the app starts with every configuration key"
                             " absent (no tabs)"),
              std::string::npos)
        << array.err;
}

}  // namespace
