/*
 * Tests FlurryUtil's error logging and orientation helpers. handleException writes nothing until
 * setShowErrorInLogEnabled turns it on, and the switch lasts only until the next launch. Once on,
 * each exception kind yields its own block of prefixed lines. The orientation helpers map an
 * orientation string to landscape-left, landscape-right and a screen width.
 */
#include "src/analytics/flurry_util.h"

#include <gmock/gmock.h>

#include "platform/foundation/exception.h"
#include "platform/foundation/log.h"
#include "tests/support/temp_home.h"

namespace {

using platform::Value;
using testing::ElementsAre;

class FlurryUtilTest : public platform::testing::TempHomeTest {};

// Wrapping in an exception_ptr gives handleException the same input a catch block would pass.
std::exception_ptr thrown(auto&& exception) { return std::make_exception_ptr(exception); }

TEST_F(FlurryUtilTest, HandleExceptionWritesItsLinesOnlyWhenSwitchedOn) {
    platform::Exception exception("NSRangeException", "index 3 beyond bounds", Value::dictionary({{"index", 3}}));
    platform::Error error("NSPOSIXErrorDomain", 2, Value::dictionary({{"path", "/x"}}));
    {
        platform::testing::LogCapture log;
        FlurryUtil::handleException(thrown(exception));
        // An Error passed directly, not wrapped, is silent too while logging is off.
        FlurryUtil::handleException(error);
        EXPECT_TRUE(log.lines().empty()) << "off at launch";
    }
    FlurryUtil::setShowErrorInLogEnabled(true);
    platform::testing::LogCapture log;
    // A platform::Exception logs its name and reason, then its extra values' description.
    FlurryUtil::handleException(thrown(exception));
    EXPECT_THAT(log.lines(), ElementsAre("Flurry: Caught Exception in Flurry Analytics Code",
                                         "Flurry: -----------------------------------------",
                                         "Flurry: Name:NSRangeException Reason:index 3 beyond bounds",
                                         "Flurry: " + Value::dictionary({{"index", 3}}).description()));
    log.clear();
    // A platform::Error logs its code and domain in place of a name and reason.
    FlurryUtil::handleException(thrown(error));
    EXPECT_THAT(log.lines(), ElementsAre("Flurry: Caught Error in Flurry Analytics Code",
                                         "Flurry: -----------------------------------------",
                                         "Flurry: Code:2 Domain:NSPOSIXErrorDomain",
                                         "Flurry: " + Value::dictionary({{"path", "/x"}}).description()));
    log.clear();
    // Any other std::exception falls back to the Error heading and its message alone, with no
    // separator line.
    FlurryUtil::handleException(thrown(std::runtime_error("disk full")));
    EXPECT_THAT(log.lines(), ElementsAre("Flurry: Caught Error in Flurry Analytics Code", "Flurry: disk full"));

    // Relaunching the temporary home brings back the off state of a fresh launch.
    home.relaunch();
    log.clear();
    FlurryUtil::handleException(thrown(exception));
    EXPECT_TRUE(log.lines().empty()) << "the switch lasts one launch";
}

TEST_F(FlurryUtilTest, CanvasOrientations) {
    struct Case {
        std::optional<std::string> orientation;
        bool left, right;
    } cases[] = {{"LANDSCAPELEFT", true, false}, {"landscapeRight", false, true}, {"portrait", false, false},
                 {std::nullopt, false, false}, {"landscape", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(FlurryUtil::canvasInLandscapeLeft(c.orientation), c.left);
        EXPECT_EQ(FlurryUtil::canvasInLandscapeRight(c.orientation), c.right);
        EXPECT_EQ(FlurryUtil::canvasInLandscape(c.orientation), c.left || c.right);
        // Landscape gives a width of 480, anything else 320.
        EXPECT_EQ(FlurryUtil::screenBounds(c.orientation).size.width, c.left || c.right ? 480 : 320);
    }
}

}  // namespace
