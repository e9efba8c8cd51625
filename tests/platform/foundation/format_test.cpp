// What one format call may produce when its text comes from outside.
#include "platform/foundation/format.h"

#include <gtest/gtest.h>

namespace {

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(FormatBudget, TheFieldsOfOneCallAddABoundedAmountBetweenThem) {
    using platform::format;
    // A 120 KB strings-file entry of 20,000 "%4096d" would otherwise make 82 MB.
    for (const char* field : {"%4096d", "%.4096f", "%4096@"}) {
        std::string out = format(repeated(field, 20000), "5551234");
        EXPECT_LE(out.size(), 64u * 1024 + 20000 * 8) << field;
        EXPECT_GE(out.size(), 64u * 1024) << field << ": the first fields keep their size";
    }
    // Ordinary fields in any number keep their size; a string's precision only cuts it.
    EXPECT_EQ(format(repeated("%5d", 1000)).size(), 5000u);
    EXPECT_EQ(format(repeated("%.4096s", 100), "abc"), "abc" + repeated("(null)", 99));
}

}  // namespace
