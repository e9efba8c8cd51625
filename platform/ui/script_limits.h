// ScriptLimits: what a page's scripts may take of the main thread and of memory. Each entry
// into the engine (a document's script, an evaluation, a timer's callback) has a budget of
// its own; all of a page's work together draws on its account (page_account.h).
#pragma once

#include <cstddef>

namespace platform {

struct ScriptLimits {
    // One entry into the engine, in thread CPU seconds.
    double cpuSeconds = 0.25;
    std::size_t heapBytes = std::size_t(32) << 20;
    // The page's account: at most so many thread CPU seconds at once (taken a step at a time,
    // the loop served between steps), topped up by so many per second in which the main
    // thread could run (runnable_clock.h).
    double accountSeconds = 1.0;
    double accountSecondsPerSecond = 0.25;

    // The limits of a page's scripts when whoever shows the page names none (a web view's):
    // the values above, unless a test changed them (testing::PageScriptLimits).
    static ScriptLimits forPages();
};

namespace testing {

// Gives the pages made during its lifetime other limits, for a test whose page does more
// than the defaults allow (a megabyte bridge call costs a sanitized build much of a budget).
// Main thread only, as the pages.
class PageScriptLimits {
public:
    explicit PageScriptLimits(ScriptLimits limits);
    ~PageScriptLimits();
    PageScriptLimits(const PageScriptLimits&) = delete;
    PageScriptLimits& operator=(const PageScriptLimits&) = delete;

private:
    ScriptLimits previous_;
};

}  // namespace testing
}  // namespace platform
