// A test program run by hand, as a developer runs one test: from another folder, without
// the environment that CTest gives it, and with a filter that may be mistyped.
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "tests/support/command_output.h"

namespace {

struct HandRun {
    int status = -1;
    std::string output;
};

// This program, run from / with `filter` and without VARNEX_SOURCE_DIR.
HandRun runThisProgramByHand(const std::string& filter) {
    char self[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    self[length] = '\0';
    std::string command = "cd / && env -u VARNEX_SOURCE_DIR '" + std::string(self) + "' '--gtest_filter=" + filter + "' 2>&1";
    CommandOutput out = commandOutput(command);
    return HandRun{WIFEXITED(out.status) ? WEXITSTATUS(out.status) : -1, out.printed};
}

TEST(TestProgramByHandTest, FindsTheTestScriptsOfItsCheckout) {
    // This test runs tests/support/oauth_rfc5849_signer.py.
    HandRun run = runThisProgramByHand("OAuthSigningTest.SignaturesMatchAnIndependentRFC5849Signer");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("[  PASSED  ] 1 test"));
}

TEST(TestProgramByHandTest, AFilterThatMatchesNoTestFails) {
    HandRun run = runThisProgramByHand("OAuthSigningTest.NoSuchTest");
    EXPECT_NE(run.status, 0) << run.output;
    EXPECT_THAT(run.output, ::testing::HasSubstr("no test matches the filter OAuthSigningTest.NoSuchTest"));
}

}  // namespace
