// The example's "Send a Tip" tab, as a reader uses it on the host: type, submit, read the
// answer, dismiss it.
#include <gtest/gtest.h>

#include "tests/host/host_run.h"

namespace {

TEST(HostMessages, SendATipEndsInTheSuccessAlert) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tab Send a Tip\ntype The bridge is closed\npress Submit\npress OK\npress Send\n");
    EXPECT_EQ(run.status, 1) << "the last step names nothing on the screen";
    std::string submitted = screenAfter(run.out, "press Submit");
    EXPECT_NE(submitted.find("\"send message\""), std::string::npos) << submitted;
    EXPECT_NE(submitted.find("message was successfully sent"), std::string::npos) << submitted;
    std::string typed = screenAfter(run.out, "type The bridge is closed");
    EXPECT_NE(typed.find("The bridge is closed"), std::string::npos) << typed;
    EXPECT_EQ(screenAfter(run.out, "press OK").find("message was successfully sent"), std::string::npos);
    EXPECT_NE(run.err.find("press Send: nothing on the screen is titled \"Send\""), std::string::npos) << run.err;
}

}  // namespace
