// Hosts running at the same time: each example server keeps its port to itself.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/property_list.h"
#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"

namespace {

// The example's first headline. Copies replace it with their own, so each host's screen shows
// which bundle it serves.
constexpr const char* kHeadline = "City council approves the new riverside park";

// A copy of the example on `port` whose first headline names the copy.
void copyWithHeadline(const std::string& bundle, int port, const std::string& headline) {
    // copyExampleBundle returns the port the copy was set to, and both copies are given the same
    // port.
    ASSERT_EQ(copyExampleBundle(bundle, port), port);
    ASSERT_TRUE(replaceInBundleFile(bundle + "/feeds/top_stories.xml", kHeadline, headline));
}

TEST(HostExampleServer, ASecondHostOnATakenPortSaysSoAndNeitherServesTheOthersBundle) {
    ScratchFolder scratch;
    // A 0 from freeLoopbackPort means no free port was found, and the test stops.
    int port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    copyWithHeadline(scratch.file("first"), port, "First copy's headline");
    copyWithHeadline(scratch.file("second"), port, "Second copy's headline");

    BackgroundHost first({"--bundle", scratch.file("first"), "--home", scratch.file("first-home"), "--script", "-"});
    // Waits for the launch marker, so the first host already holds the port before the second one
    // starts.
    ASSERT_TRUE(first.waitForOutput("== launch ==")) << first.finish().err;

    // No script is given, so the second host would just launch; instead it must exit with status 1
    // and the bind message.
    HostRun second = runHost({"--bundle", scratch.file("second"), "--home", scratch.file("second-home")});
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(has(second.err, "varnex: the example feed server cannot listen on 127.0.0.1:28470 (bind: another program, "
                                "perhaps another varnex, listens on the port"))
        << second.err;
    EXPECT_FALSE(has(second.out, "First copy's headline")) << second.out;

    // A pull makes the first host fetch its feed again. Its screen must still show its own
    // headline and never the second copy's.
    first.send("pull\n");
    HostRun firstRun = first.finish();
    ASSERT_EQ(firstRun.status, 0) << firstRun.err;
    EXPECT_TRUE(has(screenAfter(firstRun.out, "launch"), "text=\"First copy's headline\"")) << firstRun.out;
    EXPECT_TRUE(has(screenAfter(firstRun.out, "pull"), "text=\"First copy's headline\"")) << firstRun.out;
    EXPECT_FALSE(has(firstRun.out, "Second copy's headline")) << firstRun.out;
}

// Copies of a bundle share their default home; a second host on a home in use says so and
// starts nothing, so neither sweeps away or overwrites the other's files (its trust file,
// its user defaults). The first runs on untouched.
TEST(HostExampleServer, ASecondHostOnAHomeInUseSaysSoAndTheFirstRunsOn) {
    ScratchFolder scratch;
    const std::string home = scratch.file("home");
    ASSERT_NE(copyExampleBundle(scratch.file("first")), 0);
    BackgroundHost first({"--bundle", scratch.file("first"), "--home", home, "--script", "-"});
    ASSERT_TRUE(first.waitForOutput("== launch ==")) << first.finish().err;

    // Same home as the first host: the second exits with 1, names the other process and the home,
    // and never reaches launch.
    HostRun second = runHost({"--home", home, "--script", "-"}, "tap 0\n");
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(has(second.err, "varnex: another varnex (process ")) << second.err;
    EXPECT_TRUE(has(second.err, ") is using the home folder " + home + "; give --home DIR for a device of its own\n"))
        << second.err;
    EXPECT_FALSE(has(second.out, "== launch ==")) << second.out;

    first.send("tap 0\n");
    HostRun firstRun = first.finish();
    EXPECT_EQ(firstRun.status, 0) << firstRun.err;
    EXPECT_TRUE(has(screenAfter(firstRun.out, "tap 0"), std::string("title=\"") + kHeadline + "\" back=\"Back\""))
        << firstRun.out;
    // Once the first has ended, the home is free again.
    HostRun after = runHost({"--home", home});
    // Once the first host has ended, a run on the same home succeeds again.
    EXPECT_EQ(after.status, 0) << after.err;
}

TEST(HostExampleServer, ATakenPortOfTheHttpsTwinOrTheMailSinkStopsTheRunAndSaysSo) {
    struct Case {
        const char* setting;
        const char* says;
    };
    // Each case names a port setting and the start of the message the host prints when that port
    // is taken.
    for (const Case& c : {Case{"example_feed_server_tls_port", "the example feed server cannot listen for https on"},
                          Case{"example_mail_sink_port", "the example mail sink cannot listen on"}}) {
        ScratchFolder scratch;
        const std::string bundle = scratch.file("bundle");
        ASSERT_NE(copyExampleBundle(bundle), 0);
        auto info = platform::readPropertyListFile(bundle + "/Info.plist");
        ASSERT_TRUE(info);
        // The port is read from the copy's own Info.plist settings, so the holder below takes
        // exactly the port the host will try.
        int port = int((*info)["VarnexSettings"][c.setting].intValue());
        ASSERT_NE(port, 0) << c.setting;
        // Another program listens there.
        int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(port));
        // The holder binds and listens on the loopback port, so the host's own bind on that port
        // fails.
        ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(holder, 1), 0);

        // The holder is closed only after the run, so the port stays taken for the whole run.
        HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home")});
        ::close(holder);
        EXPECT_EQ(run.status, 1) << c.setting;
        EXPECT_TRUE(has(run.err, std::string("varnex: ") + c.says + " 127.0.0.1:" + std::to_string(port) +
                                     " (bind: another program, perhaps another varnex, listens on the port"))
            << run.err;
        // The host stops before starting the app, so no launch screen is printed.
        EXPECT_TRUE(has(run.err, "not starting the app")) << run.err;
        EXPECT_FALSE(has(run.out, "== launch ==")) << run.out;
    }
}

}  // namespace
