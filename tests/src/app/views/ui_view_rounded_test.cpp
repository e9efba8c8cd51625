// The rounded green view: its corner radius and the path it paints.
#include <gtest/gtest.h>

#include "platform/ui/graphics_context.h"
#include "src/app/views/ui_view_rounded.h"
#include "tests/support/temp_home.h"

namespace {

// The radius is 10 but at most half the shorter side: 60 by 24 gives 10, 8 by 30 gives 4, 60 by 12
// gives 6, 6 by 4 gives 2, and an empty size gives 0.
TEST(UIViewRounded, CornerRadiusIsTenUnlessTheViewIsTooSmall) {
    struct Case {
        platform::Size size;
        double radius;
    } cases[] = {{{60, 24}, 10}, {{8, 30}, 4}, {{60, 12}, 6}, {{6, 4}, 2}, {{0, 0}, 0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(UIViewRounded::cornerRadiusFor(c.size), c.radius) << c.size.width;
}

class UIViewRoundedTest : public platform::testing::TempHomeTest {};

TEST_F(UIViewRoundedTest, PaintsAGreenRoundedRectangleFromTheMiddleOfTheLeftEdge) {
    auto view = std::make_shared<UIViewRounded>(platform::Rect(0, 0, 60, 24));
    view->displayIfNeeded();
    ASSERT_TRUE(view->contents());
    const auto& ops = view->contents()->operations();
    // Drawing operations are recorded as text, and has checks whether any of them starts with the
    // prefix; rfind at position 0 matches only at the start.
    auto has = [&](const std::string& prefix) {
        return std::any_of(ops.begin(), ops.end(), [&](const std::string& op) { return op.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("setLineWidth 1"));
    EXPECT_TRUE(has("setFillColor " + platform::Color::greenColor().description()));
    EXPECT_TRUE(has("setStrokeColor " + platform::Color::clearColor().description()));
    // The path starts at half the 24-point height on the left edge and turns the four corners with
    // arcs, then is drawn with drawPath 3.
    EXPECT_TRUE(has("moveToPoint {0, 12}"));
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](const std::string& op) { return op.rfind("addArcToPoint", 0) == 0; }), 4);
    EXPECT_TRUE(has("drawPath 3"));
}

}  // namespace
