// The example's Contact tab mails through the host's own sink: the message is sent, kept in
// the home and logged; a sink port another program holds stops the run, as the feed
// server's does.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/file_system.h"
#include "tests/host/example_bundle_copy.h"
#include "tests/host/host_run.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostExampleMail, TheContactTabSendsToTheHostsSink) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tab Contact\ntype Flooding on the ring road\npress Submit\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(screenAfter(run.out, "press Submit"), "message was successfully sent")) << run.out;

    const std::string kept = home.file("example_mail/message-1.eml");
    auto message = platform::readFileString(kept);
    ASSERT_TRUE(message) << run.err;
    EXPECT_TRUE(has(*message, "\r\nSubject:Corvalo Message\r\n")) << *message;
    EXPECT_TRUE(has(*message, "\r\n\r\nFlooding on the ring road\r\nDevice ID:")) << *message;
    EXPECT_TRUE(has(run.err, "Example mail sink: kept a message from <newsdesk> to <newsdesk@example.com> in " + kept))
        << run.err;
    EXPECT_FALSE(has(run.err, "example-smtp-password")) << "the login is not logged";
}

TEST(HostExampleMail, ASinkPortTakenStopsTheRunAndSaysSo) {
    ScratchFolder scratch;
    const std::string bundle = scratch.file("bundle");
    ASSERT_NE(copyExampleBundle(bundle), 0);
    int mailPort = exampleMailPortOf(bundle);
    ASSERT_NE(mailPort, 0);
    // Another program listens on the sink's port.
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(std::uint16_t(mailPort));
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    HostRun run = runHost({"--bundle", bundle, "--home", scratch.file("home")});
    ::close(holder);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(has(run.err, "varnex: the example mail sink cannot listen on 127.0.0.1:" + std::to_string(mailPort) +
                                 " (bind: another program, perhaps another varnex, listens on the port"))
        << run.err;
    EXPECT_TRUE(has(run.err, "not starting the app")) << run.err;
    EXPECT_FALSE(has(run.out, "== launch ==")) << run.out;
}

}  // namespace
