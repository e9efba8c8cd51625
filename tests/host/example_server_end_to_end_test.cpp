// Hosts running at the same time: each example server keeps its port to itself.
#include <gtest/gtest.h>

#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr const char* kHeadline = "City council approves the new riverside park";

// A copy of the example on `port` whose first headline names the copy.
void copyWithHeadline(const std::string& bundle, int port, const std::string& headline) {
    ASSERT_EQ(copyExampleBundle(bundle, port), port);
    ASSERT_TRUE(replaceInBundleFile(bundle + "/feeds/top_stories.xml", kHeadline, headline));
}

TEST(HostExampleServer, ASecondHostOnATakenPortSaysSoAndNeitherServesTheOthersBundle) {
    ScratchFolder scratch;
    int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    copyWithHeadline(scratch.file("first"), port, "First copy's headline");
    copyWithHeadline(scratch.file("second"), port, "Second copy's headline");

    BackgroundHost first({"--bundle", scratch.file("first"), "--home", scratch.file("first-home"), "--script", "-"});
    ASSERT_TRUE(first.waitForOutput("== launch ==")) << first.finish().err;

    HostRun second = runHost({"--bundle", scratch.file("second"), "--home", scratch.file("second-home")});
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(has(second.err, "varnex: the example feed server cannot listen on 127.0.0.1:28470 (bind: another program, "
                                "perhaps another varnex, listens on the port"))
        << second.err;
    EXPECT_FALSE(has(second.out, "First copy's headline")) << second.out;

    first.send("pull\n");
    HostRun firstRun = first.finish();
    ASSERT_EQ(firstRun.status, 0) << firstRun.err;
    EXPECT_TRUE(has(screenAfter(firstRun.out, "launch"), "text=\"First copy's headline\"")) << firstRun.out;
    EXPECT_TRUE(has(screenAfter(firstRun.out, "pull"), "text=\"First copy's headline\"")) << firstRun.out;
    EXPECT_FALSE(has(firstRun.out, "Second copy's headline")) << firstRun.out;
}

}  // namespace
