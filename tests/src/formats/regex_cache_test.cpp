/*
 * Exercises the cache behind the regex string functions. The cache holds compiled patterns in at
 * most RKLCacheSlotCount slots, keyed by pattern text and options, and a conversion buffer that
 * keeps a subject's converted text between calls. The rkl_testing hooks expose compile counts,
 * cached pattern counts, buffer contents and the cache lock, so the tests can see state that the
 * public calls hide. A fixture empties the cache before and after each test so that counts start
 * at zero. Separate tests cover memory warnings, flushing, in-place changes and two threads, each
 * checking that stale entries are dropped or never answer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/concatenated.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "src/formats/regex_cache.h"
#include "src/formats/regex_string.h"

namespace {

class RegexCache : public ::testing::Test {
protected:
    void SetUp() override { clearStringCache(); }
    void TearDown() override { clearStringCache(); }

    // Posts the notification the cache responds to; the tests check its effect as soon as the call
    // returns.
    static void postMemoryWarning() {
        platform::NotificationCenter::defaultCenter().post(RKLMemoryWarningNotificationName);
    }
};

// Keys compare text, not string identity: b is a separate copy of a, yet the second match and
// captureCount reuse the one compile. Options 2 give a different key, which costs a second
// compile.
TEST_F(RegexCache, EqualPatternTextsShareOneCompiledPattern) {
    std::string a = "(\\d+)-(\\d+)";
    std::string b = a;  // another string object, same text
    auto before = rkl_testing::compileCount();
    EXPECT_EQ(stringByMatchingCapture("10-20", a, 2), "20");
    EXPECT_EQ(stringByMatchingCapture("30-40", b, 1), "30");
    EXPECT_EQ(captureCount(b), 2);
    EXPECT_EQ(rkl_testing::compileCount() - before, 1u);
    // Other options are another pattern.
    EXPECT_TRUE(isMatchedByRegexOptionsInRangeError("1-2", a, 2 /* case-insensitive */, kWholeStringRange, nullptr));
    EXPECT_EQ(rkl_testing::compileCount() - before, 2u);
}

// Sixty patterns over three rounds force slots to be reused; each answer must still come from the
// pattern asked for, and afterwards the count is nonzero but no more than the slots.
TEST_F(RegexCache, ManyPatternsEvictEachOtherButStayCorrect) {
    // More patterns than slots: collisions recompile, results never mix up.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 60; ++i) {
            std::string re = platform::concatenated("p", std::to_string(i), "=(\\d+)");
            std::string subject = platform::concatenated("x p", std::to_string(i), "=", std::to_string(i * 7));
            ASSERT_EQ(stringByMatchingCapture(subject, re, 1), std::to_string(i * 7)) << re;
        }
    }
    EXPECT_LE(rkl_testing::cachedRegexCount(), RKLCacheSlotCount);
    EXPECT_GT(rkl_testing::cachedRegexCount(), 0u);
}

// A short subject and a 5000-character one are both held before the warning. After it, no pattern
// and neither subject remain, and a new call recompiles and still answers correctly.
TEST_F(RegexCache, AMemoryWarningEmptiesTheCache) {
    std::string longText(5000, 'a');
    EXPECT_TRUE(isMatchedByRegex("abc", "b"));
    EXPECT_TRUE(isMatchedByRegex(longText, "a+"));
    EXPECT_EQ(rkl_testing::cachedRegexCount(), 2u);
    EXPECT_TRUE(rkl_testing::conversionBufferHolds("abc"));
    EXPECT_TRUE(rkl_testing::conversionBufferHolds(longText));

    postMemoryWarning();

    EXPECT_EQ(rkl_testing::cachedRegexCount(), 0u);
    EXPECT_FALSE(rkl_testing::conversionBufferHolds("abc"));
    EXPECT_FALSE(rkl_testing::conversionBufferHolds(longText));
    // And everything still works afterwards.
    EXPECT_EQ(rangeOfRegex("abc", "c"), (platform::Range{2, 1}));
}

// While CacheLockHolder holds the lock, the warning handler cannot clear and must not block, so
// the clear is deferred. On the manual clock, nothing is gone at 0.05 seconds and the cache is
// empty by 0.11, so the retry falls in between.
TEST_F(RegexCache, AMemoryWarningDuringAnOperationRetriesLaterWithoutWaiting) {
    platform::testing::ManualClock clock;
    EXPECT_TRUE(isMatchedByRegex("abc", "b"));
    {
        rkl_testing::CacheLockHolder busy;  // as if another thread were in the middle of an operation
        postMemoryWarning();               // must return at once
    }
    // The lock is released at the closing brace above, yet the pattern stays until the delayed
    // retry runs.
    EXPECT_EQ(rkl_testing::cachedRegexCount(), 1u);
    clock.advance(0.05);
    EXPECT_EQ(rkl_testing::cachedRegexCount(), 1u);
    clock.advance(0.06);
    EXPECT_EQ(rkl_testing::cachedRegexCount(), 0u);
}

// flushCachedRegexData drops only that subject's buffered conversion and keeps the compiled
// pattern; clearStringCache drops both.
TEST_F(RegexCache, ClearAndFlush) {
    EXPECT_TRUE(isMatchedByRegex("subject one", "one"));
    EXPECT_TRUE(rkl_testing::conversionBufferHolds("subject one"));
    flushCachedRegexData("subject one");
    EXPECT_FALSE(rkl_testing::conversionBufferHolds("subject one"));
    EXPECT_EQ(rkl_testing::cachedRegexCount(), 1u);  // the pattern stays
    EXPECT_TRUE(isMatchedByRegex("subject one", "one"));

    clearStringCache();
    EXPECT_EQ(rkl_testing::cachedRegexCount(), 0u);
    EXPECT_FALSE(rkl_testing::conversionBufferHolds("subject one"));
}

// After s changes in place, later calls must not reuse the conversion of "a1a2"; if they did, the
// "\\d" test would still answer true.
TEST_F(RegexCache, AnInPlaceReplacementIsNotAnsweredFromTheOldText) {
    std::string s = "a1a2";
    EXPECT_EQ(replaceOccurrencesOfRegexWithString(s, "\\d", "#"), 2u);
    EXPECT_EQ(s, "a#a#");
    EXPECT_FALSE(isMatchedByRegex(s, "\\d"));
    EXPECT_EQ(componentsMatchedByRegex(s, "#").size(), 2u);
}

// Two threads hammering the cache with overlapping patterns and subjects (short and long,
// more patterns than slots) must always get their own right answers. It is also meant to
// run under ThreadSanitizer, outside the ASan CI build:
//   cmake -S . -B build/tsan -G Ninja -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1 -g"
//         -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread     (one command)
//   cmake --build build/tsan --target varnex_formats_tests
//   build/tsan/tests/src/formats/varnex_formats_tests --gtest_filter='RegexCache.*'
TEST_F(RegexCache, TwoThreadsHammeringTheCacheStayCorrect) {
    std::string longText;
    for (int i = 0; i < 400; ++i) longText += "item" + std::to_string(i) + ";";
    std::atomic<int> failures{0};
    // Each step picks pattern i = (n*7 + seed*13) % 40, for example seed 1, n 3 gives 34, so the
    // threads share some patterns and differ on others. The expected capture includes i+seed, so
    // an answer from the other thread's subject counts as a failure. The atomic counter lets both
    // threads record failures without a race.
    auto worker = [&](int seed) {
        for (int n = 0; n < 1500; ++n) {
            int i = (n * 7 + seed * 13) % 40;
            std::string re = platform::concatenated("k", std::to_string(i), "=(\\w+)");
            std::string subject = platform::concatenated("k", std::to_string(i), "=v", std::to_string(i + seed), " \u00e9");
            if (stringByMatchingCapture(subject, re, 1) != platform::concatenated("v", std::to_string(i + seed))) ++failures;
            // Every tenth step also queries the long shared subject, every 25th replaces in place
            // on a local copy, and every 500th clears the whole cache while the other thread is
            // working.
            if (n % 10 == 0) {
                if (componentsSeparatedByRegex(longText, ";").size() != 400) ++failures;
                // "item399;" is the last eight characters, so the match starts at size minus 8;
                // the text is ASCII, so byte and UTF-16 offsets agree.
                if (rangeOfRegex(longText, "item399").location != longText.size() - 8) ++failures;
            }
            if (n % 25 == 0) {
                std::string s = subject;
                if (replaceOccurrencesOfRegexWithString(s, "=", ":") != 1 || s.find(':') == std::string::npos)
                    ++failures;
            }
            if (n % 500 == 0) clearStringCache();
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
