// The project's own pages run their scripts without an error: the entry page, the
// microblog's PIN page and the social network's login dialog; and a story page whose
// scripts wait for its load runs them in the app's browser. A custom ad whose scripts never
// end is stopped, on a busy device too, and the launch goes on.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/file_system.h"
#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"
#include "tests/support/shared_core.h"

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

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

// The host runs on a quarter of a core (three threads spinning beside it), as on a phone
// busy with other apps. Each script runs out its budget; the ad's account refills by the
// time the host's main thread could run, so the page is stopped after the few scripts its
// account pays for, as on a whole core. Refilled by the wall clock, it earned back what it
// spent while it waited for the core and ran its 400 scripts, each step of the run waiting
// its whole bound for the page that never finished loading.
TEST(HostPageScripts, ACustomAdOfEndlessScriptsIsStoppedOnAQuarterOfACore) {
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle");
    ASSERT_NE(copyExampleBundle(bundle), 0);
    std::string page = "<!DOCTYPE html><html><body>";
    for (int i = 0; i < 400; ++i) page += "<script>for (;;) {}</script>";
    ASSERT_TRUE(platform::writeFileAtomically(bundle + "/custom_ad_tag.html", page + "</body></html>"));
    HostRun run;
    {
        testsupport::SharedCore quarter(3);
        ASSERT_TRUE(quarter.held());
        run = runHost({"--bundle", bundle, "--home", scratch.file("home"), "--ad-type", "custom", "--script", "-"});
    }
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(run.out, "== launch ==")) << run.out;
    EXPECT_EQ(occurrences(run.err, "JavaScript stopped in file://localhost/"), 1u) << run.err;
    // Six or so on any machine at any load (an account of four budgets, refilled by a
    // quarter of each): twice that at most.
    const std::size_t scripts = occurrences(run.err, "RangeError: execution timeout");
    EXPECT_GE(scripts, 2u) << run.err;
    EXPECT_LE(scripts, 12u) << run.err;
}

}  // namespace
