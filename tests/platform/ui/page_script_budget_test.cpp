// The time budget of a page's scripts: it holds when the time goes to costly built-in
// calls, and a page's timers cannot keep the main thread busy without end (the page's
// account stops it). Real pages and scripts in the page DOM, timers on the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "duktape.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/page_dom.h"
#include "tests/support/processor_time.h"

// The engine's own count (cmake/duktape.patch) of the bytes it wrote into strings being built,
// and the most it wrote between two looks at the budget, since the last call; both start over.
void duk_varnex_take_write_counts(duk_hthread* thr, duk_size_t* written, duk_size_t* longestUnlooked);

namespace platform {
namespace {

using testsupport::processorSeconds;
using testsupport::threadProcessorSeconds;
using testsupport::linesContaining;

class QuietHost : public PageDOMHost {
public:
    std::string pageAddress() override { return "http://example.com/ad.html"; }
    void pageAsksToNavigate(const std::string&) override {}
    void pageAlert(const std::string&) override {}
    void pageChanged() override {}
    Point pageScrollOffset() override { return {}; }
    void pageScrollTo(Point) override {}
};

class PageScriptBudgetTest : public ::testing::Test {
protected:
    std::shared_ptr<PageDOM> open(const std::string& html) {
        return PageDOM::create(HTMLPage::parse(html, "UTF-8"), host, limits);
    }

    testing::ManualClock clock;
    testing::LogCapture logged;
    std::shared_ptr<QuietHost> host = std::make_shared<QuietHost>();
    // A budget of 50 ms, and an account that these tests of the budget do not reach.
    ScriptLimits limits{.cpuSeconds = 0.05, .accountSeconds = 1e6};
};

TEST_F(PageScriptBudgetTest, CostlyBuiltInCallsEndWithTheBudget) {
    // The memory cap out of reach (the calls make 80 MB at most, or 100 KB per join kept),
    // so that the budget ends each call on a machine of any speed, never the cap first.
    limits.heapBytes = std::size_t(1) << 30;
    auto page = open("<title>Still here</title>");
    const char* loops[] = {
        // Calls that build big blocks as they go.
        "var a = []; for (;;) a.push(new Array(100000).join('x') + a.length);",
        "new Array(4 << 20).join('A')",
        "JSON.stringify(new Array(1 << 24))",
        // Regular expressions that backtrack, allocating nothing.
        "/(a+)+$/.test('a'.repeat(25) + 'b')",
        "/^(a|aa)+$/.test('a'.repeat(39) + 'b')",
        "/^(\\w+\\s?)*$/.test('many words in one long line of text that will not match at its end!')",
        "var r = /(a+)+$/, s = 'a'.repeat(20) + 'b'; for (;;) r.test(s);",
        // Array methods over array-likes and sparse arrays, reading missing elements.
        "Array.prototype.indexOf.call({length: 1e8}, 1)",
        "Array.prototype.forEach.call({length: 4294967294}, function () {})",
        "Array.prototype.every.call({length: 4294967294}, function () { return true; })",
        "Array.prototype.reduce.call({length: 4294967294}, function (sum) { return sum; }, 0)",
        "Array.prototype.reverse.call({length: 4294967294})",
        "Array.prototype.unshift.call({length: 4294967294}, 1)",
        "var a = []; a.length = 1e6; a[5] = 1; a.sort()",
    };
    for (const char* loop : loops) {
        logged.clear();
        double start = processorSeconds();
        EXPECT_FALSE(page->run(loop, "loop")) << loop;
        // The budget is 50 ms; a generous ceiling, far below what the calls take unchecked.
        EXPECT_LT(processorSeconds() - start, 3.0) << loop;
        EXPECT_TRUE(logged.contains("JavaScript error in loop: RangeError: execution timeout"))
            << loop << ": " << ::testing::PrintToString(logged.lines());
        EXPECT_EQ(page->evaluate("document.title"), "Still here") << loop;
    }
}

// Calls that compare or convert at every position of a long string and touch no property:
// one call, and many shorter ones in a loop (too few instructions to reach the interrupt).
TEST_F(PageScriptBudgetTest, StringSearchAndCaseConversionEndWithTheBudget) {
    limits.heapBytes = std::size_t(1) << 30;
    const std::string subject = "var s = 'a'.repeat(1e6), t = 'a'.repeat(5e5) + 'b';";
    const std::string loop = "var s = 'a'.repeat(4e5), t = 'a'.repeat(2e5) + 'b'; for (var i = 0; i < 40; i++) ";
    const std::string calls[] = {
        subject + "s.indexOf(t)",
        subject + "s.lastIndexOf(t)",
        subject + "s.includes(t)",
        subject + "s.split(t)",
        subject + "s.replace(t, '')",
        loop + "s.indexOf(t)",
        loop + "s.split(t)",
        loop + "s.replace(t, '')",
        "'\xC4\xB0'.repeat(2e6).toLowerCase()",
        // A back-reference compares its whole capture in one step.
        "/^(a*)\\1$/.test('a'.repeat(1e6 + 1))",
    };
    for (const std::string& call : calls) {
        logged.clear();
        auto page = open("<title>Still here</title>");
        double start = processorSeconds();
        EXPECT_FALSE(page->run(call, "call")) << call;
        // The budget is 50 ms; unchecked, each of these runs for several seconds.
        EXPECT_LT(processorSeconds() - start, 3.0) << call;
        EXPECT_TRUE(logged.contains("JavaScript error in call: RangeError: execution timeout"))
            << call << ": " << ::testing::PrintToString(logged.lines());
        EXPECT_EQ(page->evaluate("document.title"), "Still here") << call;
    }
}

// Runs `script` in the page's engine outside any entry, where no budget applies: what it
// makes (strings of many megabytes) costs the entries after it nothing.
void runOutsideAnyEntry(PageDOM& page, const std::string& script) {
    duk_hthread* engine = page.context().raw();
    bool failed = duk_peval_lstring(engine, script.data(), script.size()) != 0;
    EXPECT_FALSE(failed) << duk_safe_to_string(engine, -1);
    duk_pop(engine);
}

// The page's title read outside any entry: after a call the budget ended, the engine must still
// answer, and a check made as an entry of a 5 ms budget would time the collection of what the
// call left behind, which a busy machine can stretch past the budget.
std::string titleOutsideAnyEntry(PageDOM& page) {
    duk_hthread* engine = page.context().raw();
    const char script[] = "document.title";
    if (duk_peval_lstring(engine, script, sizeof script - 1) != 0) {
        ADD_FAILURE() << duk_safe_to_string(engine, -1);
        duk_pop(engine);
        return {};
    }
    std::string title = duk_safe_to_string(engine, -1);
    duk_pop(engine);
    return title;
}

// Built-in calls whose work grows with the strings they are given and which touch no
// property: the engine counts that work (each character converted, each 1K compared, ...)
// and checks the budget as it goes. Each row is made so that nothing but that count could
// stop it: its strings are made before its entry, where no budget applies; it runs fewer
// than 4K instructions (the interrupt's period) and 8K property accesses or regular
// expression steps (counted too); and once the budget is spent it needs no block of 8 KB
// (the allocator refuses those then). Without its count, a row runs to its end and the
// script succeeds, after ten budgets or more (an optimised build).
TEST_F(PageScriptBudgetTest, CountedWorkOfBuiltInCallsEndsWithTheBudget) {
    limits.cpuSeconds = 0.005;
    limits.heapBytes = std::size_t(256) << 20;
    auto page = open("<title>Still here</title>");
    runOutsideAnyEntry(*page, R"(
        // 16 MB of 'a', and the same with one more letter: the two compare in full.
        var A = 'a'.repeat(1 << 24), x = A + 'x';
        // Characters outside ASCII without a case, each converted by a walk over the whole
        // table; few enough that their conversion needs no block of 8 KB.
        var caseless = '\u4e2d'.repeat(2000);
        // 1M characters outside ASCII, to ask positions in.
        var c = '\u4e2d'.repeat(1 << 20);
        // Captures of 1000 and 1M characters, the second made by back-references of a step each;
        // then 101 tries that compare it in full and fail. Inside a negative lookahead, so the
        // match is empty and its captures too (the match needs no large block).
        var backtrack = /^(?!(a{1000})(\1{1000})a{0,100}?\2b)/, backtracked = 'a'.repeat(1000 + 2e6 + 100);
        var list = [];
        for (var i = 0; i < 100; i++) list.push(i % 2 ? A : x);
        // A thousand calls of bound functions (no property read), a few instructions each.
        function often(f, g) {
            g = g || f;
            for (var i = 0; i < 100; i++) { f(); g(); f(); g(); f(); g(); f(); g(); f(); g(); }
        }
        function compare(a, b) {
            for (var i = 0; i < 50; i++) {
                a < b; a > b; a <= b; a >= b; a < b; a > b; a <= b; a >= b; a < b; a > b;
                a < b; a > b; a <= b; a >= b; a < b; a > b; a <= b; a >= b; a < b; a > b;
            }
        }
        // The same object 8000 times, whose value is `transform` of 6000 characters: Math.max
        // converts them all in one call, a property read each. (Longer text would need a block
        // of 8 KB for the transform's output.)
        function operands(transform) {
            var o = {}, all = [];
            o[Symbol.toPrimitive] = transform.bind(null, 'a'.repeat(6000));
            for (var i = 0; i < 8000; i++) all.push(o);
            return all;
        }
        var uri = {};
        [encodeURI, encodeURIComponent, decodeURI, decodeURIComponent, escape, unescape].forEach(function (f) {
            uri[f.name] = operands(f);
        });
    )");
    const char* calls[] = {
        // Case conversion.
        "often(String.prototype.toLowerCase.bind(caseless))",
        "often(String.prototype.toUpperCase.bind(caseless))",
        // URI transforms.
        "Math.max.apply(null, uri.encodeURI)",
        "Math.max.apply(null, uri.encodeURIComponent)",
        "Math.max.apply(null, uri.decodeURI)",
        "Math.max.apply(null, uri.decodeURIComponent)",
        "Math.max.apply(null, uri.escape)",
        "Math.max.apply(null, uri.unescape)",
        // A back-reference compares its whole capture in one step.
        "backtrack.test(backtracked)",
        // Comparisons: the operators, a sort, localeCompare, a prefix and a suffix.
        "compare(A, x)",
        "list.sort()",
        "often(String.prototype.localeCompare.bind(A, x))",
        "often(String.prototype.startsWith.bind(x, A))",
        "often(String.prototype.endsWith.bind(x, A))",
        // A character position in a string outside ASCII is found by a walk from the nearest
        // known one (the start, the end, the last position asked).
        "often(String.prototype.startsWith.bind(c, 'b', 1 << 18), String.prototype.startsWith.bind(c, 'b', 3 << 18))",
        "often(String.prototype.endsWith.bind(c, 'b', 1 << 18), String.prototype.endsWith.bind(c, 'b', 3 << 18))",
    };
    for (const char* call : calls) {
        logged.clear();
        double start = threadProcessorSeconds();
        EXPECT_FALSE(page->run(call, "call")) << call;
        // The budget is 5 ms; a generous ceiling.
        EXPECT_LT(threadProcessorSeconds() - start, 1.0) << call;
        EXPECT_TRUE(logged.contains("JavaScript error in call: RangeError: execution timeout"))
            << call << ": " << ::testing::PrintToString(logged.lines());
        EXPECT_EQ(titleOutsideAnyEntry(*page), "Still here") << call;
    }
}

// Built-in calls that make one string or buffer whole, of 40 to 256 MB, in one call (fewer
// than 4K instructions, few property accesses); their inputs are made before the entries,
// where no budget applies. The engine writes such a block a piece at a time and looks at the
// budget before each piece, so the budget ends the call part way through. What is checked is
// the engine's own count of what it wrote between two looks, not the time the call took, so
// the test holds on a machine of any speed and load (an engine that looks only before the
// copy, or after it, writes 8 MB or more unlooked).
TEST_F(PageScriptBudgetTest, StringsBuiltWholeEndWithTheBudget) {
    limits.cpuSeconds = 0.005;
    limits.heapBytes = std::size_t(512) << 20;
    constexpr std::size_t kPieceBytes = 1 << 20;
    auto page = open("<title>Still here</title>");
    // 1 KB, 16 MB, eight times the 16 MB, 64 MB, and 40 MB of bytes.
    runOutsideAnyEntry(*page, "var K = 'k'.repeat(1024), M = 'm'.repeat(1 << 24), L = [M, M, M, M, M, M, M, M],"
                              " H = M + M + M + M, B = new Uint8Array(40 << 20);");
    const char* calls[] = {
        "K.repeat(1 << 17)",
        "'ab'.repeat(1 << 26)",
        "L.join('')",
        "L.join(K)",
        "String(L)",
        "M.concat(M, M, M, M, M, M, M)",
        "H + H",
        "var s = M; for (var i = 0; i < 7; i++) s = s + M;",
        "M.replace('m', H)",
        "H.replace('m', 'x')",
        "JSON.stringify(L)",
        "new TextDecoder().decode(B)",
        "Duktape.enc('base64', H)",
        "Duktape.enc('hex', H)",
        // A new buffer is zeroed whole.
        "new ArrayBuffer(1 << 28)",
    };
    for (const char* call : calls) {
        logged.clear();
        std::size_t written = 0, longestUnlooked = 0;
        duk_varnex_take_write_counts(page->context().raw(), &written, &longestUnlooked);
        EXPECT_FALSE(page->run(call, "call")) << call;
        EXPECT_TRUE(logged.contains("JavaScript error in call: RangeError: execution timeout"))
            << call << ": " << ::testing::PrintToString(logged.lines());
        duk_varnex_take_write_counts(page->context().raw(), &written, &longestUnlooked);
        EXPECT_GT(written, 0u) << call;  // the call's copy is one the engine counts
        EXPECT_LE(longestUnlooked, kPieceBytes) << call;
        EXPECT_EQ(titleOutsideAnyEntry(*page), "Still here") << call;
    }
}

// With time to spare, the heap's cap is what ends a script that grows without end, whatever
// the machine's speed.
TEST_F(PageScriptBudgetTest, ScriptsThatGrowEndAtTheHeapCap) {
    limits.cpuSeconds = 1e6;
    limits.accountSeconds = 1e6;
    auto page = open("<title>Still here</title>");
    const char* growths[] = {
        "var s = 'x'; for (;;) s += s;",
        "var a = []; for (;;) a.push({n: a.length});",
    };
    for (const char* growth : growths) {
        logged.clear();
        EXPECT_FALSE(page->run(growth, "growth")) << growth;
        EXPECT_TRUE(logged.contains("JavaScript error in growth: Error: alloc failed"))
            << growth << ": " << ::testing::PrintToString(logged.lines());
        EXPECT_LE(page->context().heapBytesInUse(), limits.heapBytes) << growth;
        EXPECT_EQ(page->evaluate("a = s = null; document.title"), "Still here") << growth;
    }
}

// A timer whose callback runs out of its budget is cleared and the page's others go on; a
// page whose timers keep running out spends its account (four budgets here) and is stopped.
TEST_F(PageScriptBudgetTest, TimersThatRunOutOfTimeAreClearedAndThenThePageIsStopped) {
    limits.accountSeconds = 4 * limits.cpuSeconds;
    struct Case {
        const char* name;
        const char* timers;
        bool stopped;
    } cases[] = {
        {"an interval", "setInterval(spin, 10)", false},
        {"twenty timeouts", "for (var i = 0; i < 20; i++) setTimeout(spin, 0)", true},
        {"a timeout that sets the next", "function again() { setTimeout(again, 0); spin(); } setTimeout(again, 0)", true},
    };
    for (const auto& c : cases) {
        logged.clear();
        auto page = open("<title>0</title>");
        // The page's own title counts the spins, so they can be read once it is stopped.
        page->run("var spins = 0; function spin() { document.title = ++spins; for (;;) {} }", "script");
        page->run("setInterval(function () { window.ticks = (window.ticks || 0) + 1; }, 100);", "script");
        page->run(c.timers, "script");
        clock.advance(1);
        int spins = std::stoi(page->page().title());
        EXPECT_EQ(page->isStopped(), c.stopped) << c.name;
        // The log names the page whose timer it was, and why the timer ended.
        EXPECT_GE(linesContaining(logged.lines(), "JavaScript error in timer of http://example.com/ad.html: RangeError: "
                                                  "execution timeout (the script's time ran out)"),
                  1u)
            << c.name << ": " << ::testing::PrintToString(logged.lines());
        EXPECT_EQ(linesContaining(logged.lines(), "JavaScript stopped in http://example.com/ad.html"), c.stopped ? 1u : 0u)
            << c.name << ": " << ::testing::PrintToString(logged.lines());
        if (!c.stopped) {
            EXPECT_EQ(spins, 1) << c.name;
            std::string ticks = page->evaluate("ticks");
            page->evaluate("setTimeout(function () { window.late = 1; }, 0)");
            clock.advance(1);
            EXPECT_EQ(page->evaluate("String(window.late)"), "1") << c.name;
            EXPECT_NE(page->evaluate("ticks"), ticks) << c.name;
            continue;
        }
        // Stopped within its account: four budgets, and the one that ran past it.
        EXPECT_LE(spins, 5) << c.name;
        EXPECT_FALSE(page->run("document.title = 'ran'", "script")) << c.name;
        EXPECT_EQ(page->evaluate("document.title = 'ran'"), "") << c.name;
        clock.advance(5);
        EXPECT_EQ(page->page().title(), std::to_string(spins)) << c.name;
        EXPECT_EQ(linesContaining(logged.lines(), "JavaScript stopped"), 1u) << c.name;
    }
}

// Callbacks that each end within their budget (200 ms of a 250 ms budget, by the page's own
// clock) still take the main thread only up to the page's account: the page is stopped.
// The account is counted in the thread's CPU time, as the budget is, so a slow or busy
// machine runs more or fewer of them, but never more CPU time than the account allows.
TEST_F(PageScriptBudgetTest, TimersPastThePagesAccountAreStopped) {
    limits = ScriptLimits{};
    const char* shapes[] = {
        "setInterval(spin200, 0)",
        "for (var i = 0; i < 50; i++) setTimeout(spin200, 0)",
        "for (var i = 0; i < 20; i++) setInterval(spin200, 10)",
        "function again() { spin200(); setTimeout(again, 0); } setTimeout(again, 0)",
    };
    for (const char* shape : shapes) {
        logged.clear();
        auto page = open("<title>0</title>");
        page->run("var spins = 0; function spin200() { document.title = ++spins; var end = Date.now() + 200; "
                  "while (Date.now() < end) {} }",
                  "script");
        page->run(shape, "script");
        double start = threadProcessorSeconds();
        clock.advance(1);
        // What the account allows at once and over a second, with room for the clock's own work.
        EXPECT_LT(threadProcessorSeconds() - start, limits.accountSeconds + limits.accountSecondsPerSecond + 0.1)
            << shape;
        EXPECT_EQ(linesContaining(logged.lines(),
                                  "JavaScript stopped in http://example.com/ad.html: the page took more than its "
                                  "share of the main thread"),
                  1u)
            << shape << ": " << ::testing::PrintToString(logged.lines());
        // No timer of the page runs again, and it runs nothing else.
        std::string spins = page->page().title();
        EXPECT_EQ(page->evaluate("setTimeout(function () { document.title = 'late'; }, 0)"), "") << shape;
        clock.advance(5);
        EXPECT_EQ(page->page().title(), spins) << shape;
        EXPECT_EQ(linesContaining(logged.lines(), "JavaScript stopped"), 1u) << shape;
    }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// On the real clock: an account topped up faster than a page can spend it.
TEST(PageScriptAccountEndTest, AScriptCutWhereItsAccountRanOutStopsThePage) {
    testing::LogCapture logged;
    auto host = std::make_shared<QuietHost>();
    // A tenth of a second, topped up ten times over each second; each entry may take a second.
    ScriptLimits limits{.cpuSeconds = 1, .accountSeconds = 0.1, .accountSecondsPerSecond = 10};
    auto page = PageDOM::create(HTMLPage::parse("<title>0</title>", "UTF-8"), host, limits);
    // Half the account spent, then a spin cut at the end of the other half: the clock tops the
    // account up during the spin at least as fast as the spin spends it, and that must not
    // keep the page running.
    page->run("var end = Date.now() + 50; while (Date.now() < end) {}", "script");
    ASSERT_FALSE(page->isStopped());
    page->run("for (;;) {}", "script");
    EXPECT_TRUE(page->isStopped());
    EXPECT_EQ(linesContaining(logged.lines(), "JavaScript stopped in http://example.com/ad.html"), 1u)
        << ::testing::PrintToString(logged.lines());
}

}  // namespace
}  // namespace platform
