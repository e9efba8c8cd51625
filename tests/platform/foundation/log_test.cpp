#include "platform/foundation/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// An argument that counts how often the line it is in gets formatted.
struct CountedArgument {
    int* formatted;
    std::string description() const {
        ++*formatted;
        return "counted";
    }
};

// A line nobody would read is not made: neither formatted nor its arguments evaluated.
TEST(LogTest, ALineThatGoesNowhereIsNotFormatted) {
    platform::setLogToStderr(false);
    int formatted = 0, evaluated = 0;
    VNX_LOG_FROM(nullptr, "%@ %d", CountedArgument{&formatted}, ++evaluated);
    platform::log("%@", CountedArgument{&formatted});
    EXPECT_EQ(formatted, 0);
    EXPECT_EQ(evaluated, 0);
    {
        platform::testing::LogCapture capture;
        VNX_LOG_FROM(nullptr, "%@ %d", CountedArgument{&formatted}, ++evaluated);
        platform::log("plain %@", CountedArgument{&formatted});
        EXPECT_TRUE(capture.contains("counted 1"));
        EXPECT_TRUE(capture.contains("plain counted"));
    }
    EXPECT_EQ(formatted, 2);
    EXPECT_EQ(evaluated, 1);
    VNX_LOG_FROM(nullptr, "%@", CountedArgument{&formatted});
    EXPECT_EQ(formatted, 2);  // the capture is gone again
    platform::setLogToStderr(std::getenv("VARNEX_TEST_LOG") != nullptr);
}

}  // namespace
