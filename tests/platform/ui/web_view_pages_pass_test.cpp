// Pages whose timers fall due at the same moment take the main thread one page's entry a
// pass: the application's own timer due with them is served after the first page's entry,
// not after all of theirs. Real pages with real scripts in views of their own, on a clock
// that moves only when the test says; counted in the pages' entries, each cut at its budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"
#include "platform/ui/script_limits.h"
#include "tests/platform/ui/web_view_fixture.h"

namespace platform {
namespace {

class WebViewPagesPassTest : public WebViewTest {
protected:
    // The entries of the pages so far that ran out of their budget.
    std::size_t spentEntries() const {
        auto lines = logged.lines();
        return std::size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("RangeError: execution timeout") != std::string::npos;
        }));
    }

    testing::ManualClock clock;
    testing::LogCapture logged;
    testing::PageScriptLimits limits{{.cpuSeconds = 0.02}};
};

TEST_F(WebViewPagesPassTest, TheApplicationsTimerDueWithSeveralPagesWaitsForOneOfTheirEntries) {
    std::vector<std::shared_ptr<WebView>> views;
    for (int i = 0; i < 4; ++i) {
        views.push_back(std::make_shared<WebView>(Rect(0, 0, 320, 460)));
        views.back()->loadHTMLStringBaseURL("<script>setTimeout(function () { for (;;) {} }, 1000);</script>",
                                            url("http://example.com/page" + std::to_string(i) + ".html"));
    }
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] { return std::none_of(views.begin(), views.end(), [](auto& v) { return v->isLoading(); }); }, 600));
    std::size_t entriesBefore = 0;
    auto own = Timer::scheduled(1, false, [&](Timer&) { entriesBefore = spentEntries(); });
    clock.advance(1);
    EXPECT_EQ(entriesBefore, 1u) << ::testing::PrintToString(logged.lines());
    EXPECT_EQ(spentEntries(), 4u) << ::testing::PrintToString(logged.lines());
}

}  // namespace
}  // namespace platform
