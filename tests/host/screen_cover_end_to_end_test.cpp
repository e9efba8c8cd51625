// While a sheet, dialog, alert or the photo picker covers the screen, a command reaches
// only that: one that would reach beneath is refused with the name of what covers the
// screen, and the screen underneath is left as it was.
#include <gtest/gtest.h>

#include "tests/host/host_run.h"

namespace {

// The screen printed after the last step with this heading.
std::string lastScreenAfter(const std::string& out, const std::string& heading) {
    int occurrences = 0;
    for (auto at = out.find("== " + heading + " ==\n"); at != std::string::npos; at = out.find("== " + heading + " ==\n", at + 1))
        ++occurrences;
    return screenAfter(out, heading, occurrences);
}

TEST(HostScreenCover, CommandsThatWouldReachBeneathAreRefusedWithWhatCoversTheScreen) {
    struct Case {
        const char* opening;   // the steps that cover the screen
        const char* command;   // a step that would reach beneath
        const char* refusal;   // what the host says
        const char* covering;  // still on the last screen
        const char* adType = nullptr;  // null: the example's own
    };
    const Case cases[] = {
        {"tap 0\npress [action]", "tap 0", "the table is under ActionSheet", "ActionSheet title=\"\""},
        {"tap 0\npress [action]", "back", "the back button is under ActionSheet", "ActionSheet title=\"\""},
        {"tap 0\npress [action]", "tap ad", "the ad is under ActionSheet", "ActionSheet title=\"\""},
        {"tap 0\npress [action]", "pull", "the table or grid is under ActionSheet", "ActionSheet title=\"\""},
        {"tap 0\npress [action]\npress Send in Email", "tab Photos", "the tab bar is under MailComposeView",
         "MailComposeView (0, 20, 320, 460)"},
        {"tap 0\npress [action]\npress Share on Facebook", "tab World News", "the tab bar is under FBLoginDialog",
         "FBLoginDialog"},
        {"tap 0\npress [action]\npress Share on Facebook", "customize Photos 0", "the tab bar is under FBLoginDialog",
         "FBLoginDialog"},
        {"tab More\ntab Send a Tip\npress [camera]", "tab Photos", "the tab bar is under ImagePickerView",
         "ImagePickerView (0, 20, 320, 460)"},
        {"tab More\ntab Send a Tip\npress [camera]", "back", "the back button is under ImagePickerView",
         "ImagePickerView (0, 20, 320, 460)"},
        // Screens whose view is a plain one go by the title they show.
        {"tap 0\npress [action]\npress Share on Twitter\npress Login to Twitter", "back",
         "the back button is under the screen \"Twitter Info\"", "title=\"Twitter Info\""},
        {"tap ad", "tab World News", "the tab bar is under the web page \"Subscribe\"", "url=\"http://127.0.0.1:28470/subscribe.html\""},
        {"tap ad", "back", "the back button is under the screen \"Subscribe\"", "AdMobWebView", "admob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.opening) + " / " + c.command);
        ScratchFolder home;
        std::vector<std::string> args{"--home", home.path(), "--script", "-"};
        if (c.adType) args.insert(args.end(), {"--ad-type", c.adType});
        HostRun run = runHost(args, std::string(c.opening) + "\n" + c.command + "\n");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(has(run.err, "varnex: " + std::string(c.command) + ": " + c.refusal + "\n")) << run.err;
        std::string after = lastScreenAfter(run.out, c.command);
        EXPECT_TRUE(has(after, c.covering)) << after;
    }
}

// The ad's page, closed, slides below the screen: the reader sees the screen it covered
// and every command reaches that screen again, while the page's own controls, out of
// sight, are out of reach. Once it has slid away it leaves the window. The same from a
// story's strip.
TEST(HostScreenCover, ThePageOfTheAdCoversNothingOnceClosed) {
    struct Case {
        const char* opening;  // the screen whose strip is tapped
        const char* steps;    // commands for the screen the page covered
        const char* last;     // the last of them
        const char* shows;    // on the screen after it
    };
    const Case cases[] = {
        {"", "tab World News\ntap 0\n", "tap 0", "Port cities meet to share flood defences"},
        {"tap 0\n", "press down\nback\n", "back", "\"Top Stories\"*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        ScratchFolder home;
        HostRun run = runHost({"--home", home.path(), "--script", "-"},
                              std::string(c.opening) + "tap ad\npress Close\n" + c.steps + "press Close\nwait 1.5\n");
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_FALSE(has(run.err, " is under ")) << run.err;
        EXPECT_TRUE(has(screenAfter(run.out, c.last), c.shows)) << screenAfter(run.out, c.last);
        EXPECT_TRUE(has(run.err, "varnex: press Close: nothing on the screen is titled \"Close\"\n")) << run.err;
        // Slid away, the page (with its Close) is out of the window.
        EXPECT_FALSE(has(screenAfter(run.out, "wait 1.5"), "\"Close\"")) << screenAfter(run.out, "wait 1.5");
    }
}

// Cancel on the mail sheet brings the story back, not a tab tapped beneath the sheet.
TEST(HostScreenCover, TheStoryComesBackWhenTheSheetClosesAfterARefusedTab) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tap 0\npress [action]\npress Send in Email\ntab Photos\npress Cancel\n");
    EXPECT_EQ(run.status, 1) << run.err;
    std::string story = screenAfter(run.out, "press Cancel");
    EXPECT_TRUE(has(story, "title=\"City council approves the new riverside park\" back=\"Back\"")) << story;
    EXPECT_FALSE(has(story, "RefreshTableHeaderView (0, -30, 320, 30)")) << "not the photo grid\n" << story;
}

// The picker shows its photos (the bundle's pictures) under a bar with Cancel; a photo
// picked or Cancel brings the form back, the picked photo attached.
TEST(HostScreenCover, ThePhotoPickerOffersThePicturesAndCancelAndBothBringTheFormBack) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tab More\ntab Send a Tip\npress [camera]\npress Cancel\npress [camera]\ntap 3\n");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string picker = screenAfter(run.out, "press [camera]");
    EXPECT_TRUE(has(picker, "NavigationBar (0, 0, 320, 44) title=\"Photos\" right=\"Cancel\"")) << picker;
    EXPECT_TRUE(has(picker, "row=[0, 3] text=\"down.png\"")) << picker;
    for (const char* step : {"press Cancel", "tap 3"}) {
        std::string form = screenAfter(run.out, step);
        EXPECT_FALSE(has(form, "ImagePickerView")) << step << "\n" << form;
        EXPECT_TRUE(has(form, "items=[\"Cancel\", \"Submit\"]")) << step << "\n" << form;
    }
    // The paper clip shows that a photo goes with the tip.
    EXPECT_FALSE(has(screenAfter(run.out, "press Cancel"), "ImageView (0, 10, 14, 24)"));
    EXPECT_TRUE(has(screenAfter(run.out, "tap 3"), "ImageView (0, 10, 14, 24)")) << screenAfter(run.out, "tap 3");
}

// The sign-in ends while its page loads (the example's page shows the PIN at once): the
// screen that waits to close shows its Cancel disabled, and a press of it is refused.
TEST(HostScreenCover, TheTwitterSignInsCancelIsRefusedOnceTheSignInIsDone) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tap 0\npress [action]\npress Share on Twitter\npress Login to Twitter\npress Cancel\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(has(run.err, "varnex: press Cancel: \"Cancel\" is disabled\n")) << run.err;
    EXPECT_TRUE(has(screenAfter(run.out, "press Login to Twitter"),
                    "NavigationBar (0, 0, 320, 44) title=\"Twitter Info\" left=\"Cancel\" (disabled)"))
        << run.out;
}

}  // namespace
