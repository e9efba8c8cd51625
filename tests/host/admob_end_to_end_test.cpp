// The `varnex` program on the example bundle run with the AdMob ad network: the example
// server's text ad drawn in the strip at the bottom of the feed list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"

namespace {

TEST(HostAdMob, TheTextAdShowsInTheStripUnderTheFeedList) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "admob"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string list = screenAfter(run.out, "launch");
    // The screen made room for the strip once the strip heard didReceiveAd:.
    EXPECT_TRUE(has(list, "TableView (0, 0, 320, 318)")) << list;
    EXPECT_TRUE(has(list, "      View (0, 318, 320, 49)\n          AdMobView (0, 0, 320, 50)\n"
                          "            AdMobOldSchoolSingleAdView (0, 0, 320, 50) "
                          "kind=text text=\"Varnex Daily: the news as it happens\" line=\"Ads by AdMob\" tag=1\n"
                          "              ImageView (296, 15, 20, 20) image=20x20\n"))
        << list;
    EXPECT_TRUE(has(run.err, "added the admob view to the parentView")) << run.err;
    // The strip answers the old form of the publisher question.
    EXPECT_TRUE(has(run.err, "my ad tag is: example-site")) << run.err;
    EXPECT_TRUE(has(run.err, "<AdMob> -publisherId has been deprecated")) << run.err;
    EXPECT_FALSE(has(run.err, "showing backup ad view since ad mob failed.")) << run.err;
}

TEST(HostAdMob, TappingTheAdOpensTheBrowserOnTheClickedPageAndDoneGivesTheScreenBack) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "admob", "--script", "-"}, "tap ad\npress Done\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    // The host waits for the click's reply and the end of the spinner before printing: the
    // example click reply names the subscription page, shown in the in-app browser.
    std::string browser = screenAfter(run.out, "tap ad");
    EXPECT_TRUE(has(browser, "NavigationBar (0, 0, 320, 44) title=\"Subscribe\" left=\"Done\"")) << browser;
    EXPECT_TRUE(has(browser, "/subscribe.html\" title=\"Subscribe\"")) << browser;
    EXPECT_TRUE(has(browser, "Toolbar (0, 436, 320, 44) items=")) << browser;
    EXPECT_FALSE(has(run.err, "varnex: tap ad")) << run.err;

    std::string after = screenAfter(run.out, "press Done");
    EXPECT_FALSE(has(after, "NavigationBar (0, 0, 320, 44) title=\"Subscribe\"")) << after;
    EXPECT_TRUE(has(after, "AdMobOldSchoolSingleAdView (0, 0, 320, 50) kind=text text=\"Varnex Daily: the news as it happens\""))
        << after;
    EXPECT_FALSE(has(run.err, "varnex: press")) << run.err;
}

// One of the example server's other AdMob replies (feeds/admob/<kind>/) in place of the
// text ad, while the object lives.
class ExampleAdMobReply {
public:
    explicit ExampleAdMobReply(const std::string& kind) {
        setenv("VARNEX_ADMOB_AD_SERVER_URL", ("http://127.0.0.1:28470/admob/" + kind).c_str(), 1);
    }
    ~ExampleAdMobReply() { unsetenv("VARNEX_ADMOB_AD_SERVER_URL"); }
    ExampleAdMobReply(const ExampleAdMobReply&) = delete;
    ExampleAdMobReply& operator=(const ExampleAdMobReply&) = delete;
};

TEST(HostAdMob, TheSearchAdShowsInTheStripAsASearchBanner) {
    ExampleAdMobReply search("search");
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "admob"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string list = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(list, "          AdMobView (0, 0, 320, 50)\n"
                          "            AdMobSearchAdView (0, 0, 320, 50) "
                          "kind=search text=\"Search the Varnex Daily archive\" line=\"Ads by AdMob\" tag=1\n"))
        << list;
}

TEST(HostAdMob, TappingTheSearchBannerOpensTheSearchPageWithTheKeyboardUp) {
    ExampleAdMobReply search("search");
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "admob", "--script", "-"}, "tap ad\n");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string page = screenAfter(run.out, "tap ad");
    EXPECT_TRUE(has(page, "AdMobSearchBar (0, 0, 320, 50)")) << page;
    EXPECT_TRUE(has(page, "SearchBar (44, 0, 276, 50) text=\"\" placeholder=\"Search Varnex Daily\" cancel editing")) << page;
    EXPECT_FALSE(has(run.err, "varnex: tap ad")) << run.err;
}

// The example server's flex ad (feeds/admob/flex/): a gradient, an image, a label and a
// web page that answers the data it is handed with "ready".
TEST(HostAdMob, TheFlexAdShowsInTheStripOnceItsPageSaysReady) {
    ExampleAdMobReply flex("flex");
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--ad-type", "admob"});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string list = screenAfter(run.out, "launch");
    EXPECT_TRUE(has(list, "TableView (0, 0, 320, 318)")) << list;
    // The page's text is what its script wrote from the data the ad handed it.
    EXPECT_TRUE(has(list, "          AdMobView (0, 0, 320, 50)\n"
                          "            AdMobFlexAdContainerView (0, 1, 320, 48) tag=1\n"
                          "              AdMobGradientView (0, 0, 320, 50)\n"
                          "              AdMobImageView (4, 4, 42, 42)\n"
                          "              AdMobLabelView (54, 4, 262, 20) text=\"Varnex Daily, now in colour\"\n"
                          "              AdMobFlexWebView (54, 26, 262, 20) url=\"http://127.0.0.1:28470/admob/flex/teaser.html\" "
                          "title=\"Varnex Daily teaser\" text=\"Tap for today's stories\"\n"))
        << list;
    EXPECT_FALSE(has(run.err, "showing backup ad view since ad mob failed.")) << run.err;
}

// A flex page that says "ready" and at once runs a click action opens the browser while the
// first ad is still being built; the run ends with the browser open and everything freed.
TEST(HostAdMob, ABrowserOpenedBeforeTheAdIsShownIsFreedAtExit) {
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle");
    ASSERT_NE(copyExampleBundle(bundle), 0);
    const std::string ready = R"(location = "admob://ready?success=true";)";
    const std::string open =
        R"js( location = "admob://open?vars=" + encodeURIComponent()js"
        R"js("JSON.stringify({a: 'url', u: 'http://' + location.host + '/admob/flex/teaser.html'})");)js";
    ASSERT_TRUE(replaceInBundleFile(bundle + "/feeds/admob/flex/teaser.html", ready, ready + open));

    ExampleAdMobReply flex("flex");
    HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home"), "--ad-type", "admob"});
    EXPECT_EQ(run.status, 0) << run.err;  // LeakSanitizer ends a leaking run with 1
    EXPECT_TRUE(has(screenAfter(run.out, "launch"), "left=\"Done\"")) << run.out;  // the browser is up
}

TEST(HostAdMob, TappingAnAdWhereThereIsNoneIsAComplaint) {
    ScratchFolder home;
    // The photo grid has no ad strip.
    HostRun run = runHost({"--home", home.path(), "--script", "-"}, "tab Photos\ntap ad\n");
    EXPECT_TRUE(has(run.err, "varnex: tap ad: there is no ad on the screen")) << run.err;
}

}  // namespace
