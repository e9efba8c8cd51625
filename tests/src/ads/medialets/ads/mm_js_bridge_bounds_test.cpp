// What an ad page's calls may take through the page bridge: a batch of any length runs a
// slice at a time and ends with the page; the keys, values and tracked rows a page leaves
// behind are bounded. Real ad pages with the bridge's script, in the thread's CPU time with
// generous ceilings.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/page_message_gate.h"
#include "platform/ui/script_limits.h"
#include "src/ads/medialets/ads/mm_bridge_page_bounds.h"
#include "tests/src/ads/medialets/ads/mm_html_ad_test.h"
#include "tests/support/processor_time.h"

namespace {

using testsupport::threadProcessorSeconds;

// A page's script that sends one batch of `count` events `event` (as escaped by the page).
std::string batchOf(const std::string& event, std::size_t count) {
    return "call_MMBridgeFunc('batchedEvents?' + '" + event + "&'.repeat(" + std::to_string(count) + "));";
}

class MMJSBridgeBoundsTest : public MMHTMLAdTest {
protected:
    // Turns the loop once, as the application's loop does between its tasks.
    static void onePass() { platform::RunLoop::current().runUntil([] { return false; }, 0); }

    // The page's own code runs `script`, and the loop turns until the page's gate has handled
    // all it sent, as the loop does between the page's timers.
    static void pageSends(platform::WebView& web, const std::string& script) {
        pageRuns(web, script);
        EXPECT_TRUE(platform::RunLoop::current().runUntil([&] { return web.messageGate()->waitingMessages() == 0; }, 10));
    }

    static double counted(MMHTMLAdViewController& controller, const std::string& key) {
        return controller.event()->numberForKey(key).doubleValue();
    }
};

TEST_F(MMJSBridgeBoundsTest, ABatchOfAnyLengthRunsInSlicesBetweenPassesOfTheLoop) {
    // Making a string of megabytes costs a sanitized build on a busy machine more than an
    // entry's budget: the page is given room, so what is measured is the view's refusal.
    platform::testing::PageScriptLimits roomy({.cpuSeconds = 10, .accountSeconds = 20});
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    // 200,000 version requests in one call: the web view refuses so long an address before
    // reading it, so the call never reaches the page's gate.
    double start = threadProcessorSeconds();
    pageRuns(web, batchOf("getSDKVersion", 200000));
    onePass();
    EXPECT_LT(threadProcessorSeconds() - start, 2.0);
    EXPECT_GE(linesContaining("Address not followed, too long"), 1u);

    // Within the size (on a page of its own: making that string took much of the account),
    // the events run a slice at a time, each slice on a pass of its own,
    // and no more of them than a message may ask for.
    web.reload();
    settle(web);
    const std::size_t asked = 2500;  // 57 KB, within a message's size
    pageRuns(web, batchOf("incrementKey%3Fkey%3Dn", asked));
    EXPECT_LE(counted(*controller, "n"), double(platform::PageMessageGate::kStepsPerSlice));
    int passes = 0;
    double longest = 0;
    while (web.messageGate()->waitingMessages() > 0 && passes < 1000) {
        double before = threadProcessorSeconds();
        onePass();
        longest = std::max(longest, threadProcessorSeconds() - before);
        ++passes;
    }
    EXPECT_EQ(counted(*controller, "n"), double(platform::PageMessageGate::kStepsPerMessage));
    EXPECT_GE(passes, int(platform::PageMessageGate::kStepsPerMessage / platform::PageMessageGate::kStepsPerSlice) - 1);
    EXPECT_LT(longest, 0.1) << "a slice is a few milliseconds";
}

TEST_F(MMJSBridgeBoundsTest, AStoppedOrReplacedPagesBatchRunsNoFurther) {
    struct Case {
        const char* name;
        const char* after;  // what the page's script does right after sending its batch
    } cases[] = {
        {"the page stopped", "for (;;) {}"},
        {"another page", "location = 'about:blank';"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No refill: however slowly a busy machine runs the spin, it spends the account.
        platform::testing::PageScriptLimits tight({.cpuSeconds = 0.25, .accountSeconds = 0.2, .accountSecondsPerSecond = 0});
        auto controller = showHTMLAd();
        auto& web = *controller->webView();
        pageRuns(web, batchOf("incrementKey%3Fkey%3Dn", 1000) + c.after);
        settle(web);  // the next page is shown
        double ran = counted(*controller, "n");
        EXPECT_LT(ran, 1000);
        for (int i = 0; i < 40; ++i) onePass();
        EXPECT_EQ(counted(*controller, "n"), ran);
    }
}

TEST_F(MMJSBridgeBoundsTest, TheKeysAndValuesOfTheAdsEventAreBounded) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    auto& event = *controller->event();
    std::size_t before = event.keyCount();
    // More keys than the event keeps, a few each stretch of the page's work, as timers would send them.
    for (int round = 0; round < 4; ++round)
        pageSends(web, "for (var i = 0; i < 40; i++) call_MMBridgeFunc('setTrackingEventString?key=k" + std::to_string(round) +
                          "_' + i + '&val=v');");
    EXPECT_GT(event.keyCount(), before);
    EXPECT_EQ(event.keyCount(), mm_bridge_bounds::kEventKeys);
    struct Case {
        const char* name;
        std::string call;
        bool kept;
    } cases[] = {
        {"a key it holds, again", "setTrackingEventString?key=k0_0&val=again", true},
        {"a new key", "setTrackingEventNumber?key=fresh&val=2", false},
        {"a new timer", "startTimerForKey?key=fresh", false},
        {"a value too long", "setTrackingEventString?key=k0_1&val=' + 'x'.repeat(5000) + '", false},
        {"a page's video name", "playVideo?videoKey=fresh&videoURL=v.mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pageSends(web, "call_MMBridgeFunc('" + c.call + "');");
        EXPECT_EQ(event.keyCount(), mm_bridge_bounds::kEventKeys);
    }
    EXPECT_EQ(event.stringForKey("k0_0"), "again");
    EXPECT_EQ(event.stringForKey("k0_1"), "v");
}

TEST_F(MMJSBridgeBoundsTest, TrackedRowsAreBoundedPerPageAndPerRun) {
    auto controller = showHTMLAd();
    auto& web = *controller->webView();
    std::size_t before = trackedEvents("PageGame").size();
    // A row larger than its bound is refused.
    pageRuns(web, "call_MMBridgeFunc('trackevent?eventKey=PageGame&big=' + 'x'.repeat(9000));");
    EXPECT_EQ(trackedEvents("PageGame").size(), before);
    // 80 rows a page, the page shown again and again (a reload is a page of its own).
    for (int page = 0; page < 10; ++page) {
        for (int round = 0; round < 2; ++round)
            pageSends(web, "for (var i = 0; i < 40; i++) call_MMBridgeFunc('trackevent?eventKey=PageGame&n=' + i);");
        if (page == 0) {
            // (the tracking file may fold rows of one moment together: a bound, not a count)
            EXPECT_LE(trackedEvents("PageGame").size() - before, mm_bridge_bounds::kTrackedRowsPerPage);
        }
        web.reload();
        settle(web);
    }
    EXPECT_EQ(trackedEvents("PageGame").size() - before, mm_bridge_bounds::kTrackedRowsPerRun);

    // The queue's rows go up and are confirmed: the next page's rows are kept again, up to
    // the page's bound (the run's bound counts what waits to be sent, not what was made).
    auto queued = manager()->trackedEventDB()->retrieveQueuedEvents();
    ASSERT_TRUE(queued);
    std::vector<std::uint64_t> sent;
    for (const auto& event : *queued) sent.push_back(event.eventID);
    ASSERT_TRUE(manager()->trackedEventDB()->updateEventsAsBroadcast(sent));
    ASSERT_TRUE(trackedEvents("PageGame").empty());
    for (int round = 0; round < 2; ++round)
        pageSends(web, "for (var i = 0; i < 40; i++) call_MMBridgeFunc('trackevent?eventKey=PageGame&n=' + i);");
    EXPECT_GT(trackedEvents("PageGame").size(), 0u);
    EXPECT_LE(trackedEvents("PageGame").size(), mm_bridge_bounds::kTrackedRowsPerPage);
}

}  // namespace
