/*
 * Tests EnvironmentOverride with ProcessInfo. An override sets or hides variables only while it
 * lives. Overrides nest, with the inner one shadowing the outer. Both environmentValue and the
 * full environment() map reflect the overrides, and the real environment is back once every
 * override is destroyed.
 */
#include "platform/foundation/process_info.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::ProcessInfo;
using platform::testing::EnvironmentOverride;

TEST(ProcessInfoTest, OverridesSetAndHideVariablesWhileTheyLive) {
    const char* path = std::getenv("PATH");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(ProcessInfo::environmentValue("PATH"), std::string(path));
    EXPECT_EQ(ProcessInfo::environmentValue("VARNEX_TEST_SURELY_UNSET"), std::nullopt);
    {
        EnvironmentOverride outer;
        outer.set("VARNEX_TEST_SURELY_UNSET", "outer");
        // Unsetting hides the real PATH; it is not restored until outer is destroyed.
        outer.unset("PATH");
        EXPECT_EQ(ProcessInfo::environmentValue("VARNEX_TEST_SURELY_UNSET"), "outer");
        EXPECT_EQ(ProcessInfo::environmentValue("PATH"), std::nullopt);
        {
            EnvironmentOverride inner;
            inner.set("VARNEX_TEST_SURELY_UNSET", "inner");
            EXPECT_EQ(ProcessInfo::environmentValue("VARNEX_TEST_SURELY_UNSET"), "inner");
            auto all = ProcessInfo::environment();
            EXPECT_EQ(all["VARNEX_TEST_SURELY_UNSET"], "inner");
            // A hidden variable is absent from the full map, not present with an empty value.
            EXPECT_EQ(all.count("PATH"), 0u);
        }
        // Destroying inner brings back outer's value, not the real one.
        EXPECT_EQ(ProcessInfo::environmentValue("VARNEX_TEST_SURELY_UNSET"), "outer");
    }
    EXPECT_EQ(ProcessInfo::environmentValue("VARNEX_TEST_SURELY_UNSET"), std::nullopt);
    EXPECT_EQ(ProcessInfo::environment().at("PATH"), std::string(path));
}
