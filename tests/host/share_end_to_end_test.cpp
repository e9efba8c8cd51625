// The `varnex` program on the example bundle: a story's action button, "Share on Twitter"
// and the share screen with its composed text, signing in to Twitter through the PIN
// screen and posting, "Share on Facebook" and its login dialog, the mail sheet and "View in
// Browser", each closed as a reader would. The link goes through the example's own
// shortener, served by this run's own copy of the example.
#include <gtest/gtest.h>

#include <regex>

#include "tests/host/host_run.h"

namespace {

TEST(HostEndToEnd, ShareOnTwitterShowsTheComposedTextAndCancelClosesIt) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tap 0\npress [action]\npress Share on Twitter\npress Cancel\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::string sheet = screenAfter(run.out, "press [action]");
    EXPECT_NE(sheet.find("\"Share on Twitter\""), std::string::npos) << sheet;

    std::string share = screenAfter(run.out, "press Share on Twitter");
    EXPECT_NE(share.find("text=\"City council approves the new riverside park: http://127.0.0.1:28470/s/vx1\""),
              std::string::npos)
        << share;
    EXPECT_NE(share.find("Edit your Twitter message (140 character limit):"), std::string::npos) << share;
    EXPECT_NE(share.find("\"Login to Twitter\""), std::string::npos) << share;

    std::string closed = screenAfter(run.out, "press Cancel");
    EXPECT_EQ(closed.find("Edit your Twitter message"), std::string::npos) << closed;
    EXPECT_NE(closed.find("City council approves the new riverside park"), std::string::npos) << closed;
}

// The example server stands in for the service: a request token, the authorisation page
// with its PIN, the access token and the status update, all over plain http.
TEST(HostEndToEnd, LoginToTwitterSignsInThroughThePinScreenAndTheTweetIsPosted) {
    ScratchFolder home;
    // The PIN screen goes 1 s after the sign-in; the post's answer closes the share screen.
    HostRun run = runHost({"--home", home.file("app"), "--script", "-"},
                          "tap 0\npress [action]\npress Share on Twitter\npress Login to Twitter\nwait 1.2\n"
                          "press Post Tweet\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::string pinScreen = screenAfter(run.out, "press Login to Twitter");
    EXPECT_EQ(pinScreen.find("Please Wait"), std::string::npos) << "no wait box left spinning\n" << pinScreen;
    std::string signedIn = screenAfter(run.out, "wait 1.2");
    EXPECT_NE(signedIn.find("items=[\"Logout of Twitter\", \"Post Tweet\", \"Cancel\"]"), std::string::npos)
        << signedIn;
    EXPECT_EQ(signedIn.find("Twitter Info"), std::string::npos) << "the PIN screen is gone\n" << signedIn;

    // The example server took the status and answered it; the share screen closed on that.
    EXPECT_TRUE(std::regex_search(run.err, std::regex("> Request [0-9A-F-]+ succeeded\n"))) << run.err;
    std::string posted = screenAfter(run.out, "press Post Tweet");
    EXPECT_EQ(posted.find("Edit your Twitter message"), std::string::npos) << posted;
    EXPECT_NE(posted.find("City council approves the new riverside park"), std::string::npos) << posted;
}

TEST(HostEndToEnd, ShareOnFacebookShowsTheShareScreenAndCancelClosesIt) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tap 0\npress [action]\npress Share on Facebook\npress Cancel\npress close\npress Cancel\n");
    ASSERT_EQ(run.status, 1) << "the first Cancel is under the dialog\n" << run.err << run.out;
    EXPECT_NE(run.err.find("varnex: press Cancel: \"Cancel\" is under FBLoginDialog"), std::string::npos) << run.err;

    std::string share = screenAfter(run.out, "press Share on Facebook");
    EXPECT_NE(share.find("Enter additional Facebook comments..."), std::string::npos) << share;
    // Not connected yet: the login dialog opens over the screen with the example's login
    // page; its image-only close control is named by its image.
    EXPECT_NE(share.find("FBLoginDialog"), std::string::npos) << share;
    EXPECT_NE(share.find("Log in to share this story."), std::string::npos) << share;
    EXPECT_NE(share.find("Button (265, 10, 25, 25) image=<Image 29x29> label=\"close\""), std::string::npos) << share;

    std::string refused = screenAfter(run.out, "press Cancel");
    EXPECT_NE(refused.find("FBLoginDialog"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Enter additional Facebook comments..."), std::string::npos) << refused;
    std::string closed = screenAfter(run.out, "press close");
    EXPECT_EQ(closed.find("FBLoginDialog"), std::string::npos) << closed;
    EXPECT_NE(closed.find("Enter additional Facebook comments..."), std::string::npos) << closed;
    std::string story = screenAfter(run.out, "press Cancel", 2);
    EXPECT_EQ(story.find("Enter additional Facebook comments..."), std::string::npos) << story;
    EXPECT_NE(story.find("title=\"City council approves the new riverside park\" back=\"Back\""), std::string::npos) << story;
}

// Every share action of a story, one after another: each screen or sheet closes and the
// story comes back, with nothing of the share left over it.
TEST(HostEndToEnd, EveryShareActionReturnsToTheStory) {
    ScratchFolder home;
    const std::vector<std::pair<std::string, std::string>> actions{
        {"View in Browser", "back"},
        {"Share on Twitter", "press Cancel"},
        {"Share on Facebook", "press close\npress Cancel"},
        // Logging in on the example's page, then posting through its publish page.
        {"Share on Facebook", "press Log in\ntype Worth a read\npress Post to Facebook\npress Publish"},
        {"Send in Email", "press Cancel"},
        {"Send in Email", "press Send"},
    };
    std::string script = "tap 0\n";
    for (const auto& [action, close] : actions) script += "press [action]\npress " + action + "\n" + close + "\nscreen\n";
    HostRun run = runHost({"--home", home.path(), "--script", "-"}, script);
    ASSERT_EQ(run.status, 0) << run.err << run.out;

    std::string loggedIn = screenAfter(run.out, "type Worth a read");
    EXPECT_NE(loggedIn.find("items=[\"[custom view]\", \"Post to Facebook\", \"Cancel\"]"), std::string::npos) << loggedIn;
    EXPECT_EQ(loggedIn.find("FBLoginDialog"), std::string::npos) << loggedIn;
    EXPECT_NE(screenAfter(run.out, "press Post to Facebook").find("FBStreamDialog"), std::string::npos) << run.out;
    std::string mail = screenAfter(run.out, "press Send in Email");
    EXPECT_NE(mail.find("MailComposeView (0, 20, 320, 460) subject=\"City council approves the new riverside park\""),
              std::string::npos)
        << mail;
    EXPECT_NE(mail.find("left=\"Cancel\" right=\"Send\""), std::string::npos) << mail;
    for (int i = 1; i <= int(actions.size()); ++i) {
        std::string story = screenAfter(run.out, "screen", i);
        SCOPED_TRACE(actions[std::size_t(i - 1)].first);
        EXPECT_NE(story.find("title=\"City council approves the new riverside park\" back=\"Back\" right=\"[action]\""),
                  std::string::npos)
            << story;
        for (const char* left : {"FBLoginDialog", "FBStreamDialog", "MailComposeView", "Edit your Twitter message", "Toolbar"})
            EXPECT_EQ(story.find(left), std::string::npos) << left << " is left\n" << story;
    }
}

}  // namespace
