/*
 * Checks that compareNumerically orders strings by comparing runs of digits by value. Leading
 * zeros are ignored, a missing trailing part sorts first, and runs longer than 64-bit integers
 * still order correctly.
 */
#include "platform/foundation/numeric_compare.h"

#include <gtest/gtest.h>

namespace {

struct Ordering {
    const char* a;
    const char* b;
    int expected;  // -1, 0, 1
};

TEST(NumericCompareTest, DigitRunsCompareByValue) {
    const Ordering cases[] = {
        {"2.2.1", "3.0", -1}, {"3.0", "3.1.3", -1}, {"3.1.3", "3.0", 1}, {"3.0", "3.0", 0},
        {"3.10", "3.9", 1},   {"3.01", "3.1", 0},   {"3.0", "3.0.1", -1}, {"", "3.0", -1},
        {"abc", "abd", -1},   {"a10", "a9", 1},     {"3.0", "", 1},      {"99999999999999999999", "100000000000000000000", -1},
    };
    for (const auto& c : cases) {
        int order = platform::compareNumerically(c.a, c.b);
        // The result is reduced to its sign because only its sign is specified, not its size.
        EXPECT_EQ((order > 0) - (order < 0), c.expected) << c.a << " vs " << c.b;
    }
}

}  // namespace
