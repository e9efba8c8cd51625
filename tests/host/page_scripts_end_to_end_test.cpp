// The project's own pages run their scripts without an error: the entry page, the
// microblog's PIN page and the social network's login dialog; and a story page whose
// scripts wait for its load runs them in the app's browser.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/file_system.h"
#include "tests/host/example_bundle_copy.h"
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

TEST(HostPageScripts, AStoryPageThatWaitsForItsLoadRunsInTheBrowser) {
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle");
    ASSERT_NE(copyExampleBundle(bundle), 0);
    ASSERT_TRUE(platform::writeFileAtomically(bundle + "/feeds/subscribe.html", R"(<!DOCTYPE html>
<html><head><title>Subscribe</title><script>
window.addEventListener('load', function () {
    var note = document.createElement('p');
    note.appendChild(document.createTextNode('Offer ends Friday'));
    document.body.appendChild(note);
});
document.addEventListener('DOMContentLoaded', function () { document.getElementById('status').textContent = 'Ready'; });
</script></head>
<body onload="document.title = 'Subscribe now'"><h1>Subscribe to Varnex Daily</h1><p id="status">Loading</p></body></html>
)"));
    HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home"), "--script", "-"},
                          "tap 0\nlink Subscribe to the daily edition\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string screen = screenAfter(run.out, "link Subscribe to the daily edition");
    EXPECT_TRUE(has(screen, "title=\"Subscribe now\" text=\"Subscribe to Varnex Daily\\nReady\\nOffer ends Friday\"")) << screen;
    EXPECT_FALSE(has(run.err, "JavaScript error")) << run.err;
}

}  // namespace
