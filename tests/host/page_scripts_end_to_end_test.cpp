// The project's own pages run their scripts without an error: the entry page, the
// microblog's PIN page and the social network's login dialog.
#include <gtest/gtest.h>

#include "tests/host/host_run.h"

namespace {

TEST(HostPageScripts, TheEntryPageAndThePinPageRunWithoutAScriptError) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tap 0\npress [action]\npress Share on Twitter\npress Login to Twitter\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(screenAfter(run.out, "tap 0"), "WebView (")) << run.out;
    EXPECT_TRUE(has(screenAfter(run.out, "press Login to Twitter"), "Twitter Info")) << run.out;
    EXPECT_FALSE(has(run.err, "JavaScript error")) << run.err;
}

TEST(HostPageScripts, TheFacebookDialogRunsWithoutAScriptError) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"}, "tap 0\npress [action]\npress Share on Facebook\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(screenAfter(run.out, "press Share on Facebook"), "FBLoginDialog")) << run.out;
    EXPECT_FALSE(has(run.err, "JavaScript error")) << run.err;
}

}  // namespace
