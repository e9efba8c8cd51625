// A one-line label that fits its text by shrinking the font a point at a time.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "platform/ui/label.h"

namespace platform {
namespace {

struct ShrinkCase {
    const char* name;
    double pointSize;
    double minimumFontSize;
    double shrunk;  // the size the label draws with
};

class LabelShrinkTest : public ::testing::TestWithParam<ShrinkCase> {};

// Eleven characters of half the size each in 50 points: a size of 9 fits (49.5), 9.5 does not.
TEST_P(LabelShrinkTest, StepsDownAPointAtATimeToTheFirstSizeThatFits) {
    const auto& c = GetParam();
    auto label = std::make_shared<Label>(Rect(0, 0, 50, 20));
    label->setText("hello world");
    label->setFont(Font::systemFontOfSize(c.pointSize));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(c.minimumFontSize);
    EXPECT_EQ(label->effectiveFont().pointSize(), c.shrunk);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LabelShrinkTest,
    ::testing::Values(ShrinkCase{"already_fits", 8, 0, 8},
                      ShrinkCase{"whole_points", 20, 0, 9},
                      ShrinkCase{"half_points_keep_their_half", 20.5, 0, 8.5},
                      ShrinkCase{"the_floor_holds_when_nothing_fits", 20, 10, 10},
                      ShrinkCase{"a_billion_points", 1e9, 0, 9},
                      ShrinkCase{"no_end_of_points", std::numeric_limits<double>::infinity(), 0, 9}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
