// The example's Contact tab mails through the host's own sink: the message is sent, kept in
// the home and logged.
#include <gtest/gtest.h>

#include "platform/foundation/file_system.h"
#include "tests/host/host_run.h"

namespace {

// The script is read from standard input ("-"). It opens the Contact tab, types the message and
// presses Submit.
TEST(HostExampleMail, TheContactTabSendsToTheHostsSink) {
    ScratchFolder home;
    HostRun run = runHost({"--home", home.path(), "--script", "-"},
                          "tab Contact\ntype Flooding on the ring road\npress Submit\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(has(screenAfter(run.out, "press Submit"), "message was successfully sent")) << run.out;

    // The sink keeps each message as a numbered .eml file in the home, and this run's single
    // message is number 1.
    const std::string kept = home.file("example_mail/message-1.eml");
    auto message = platform::readFileString(kept);
    ASSERT_TRUE(message) << run.err;
    // Header lines end in CRLF and have no space after the colon.
    EXPECT_TRUE(has(*message, "\r\nSubject:Corvalo Message\r\n")) << *message;
    EXPECT_TRUE(has(*message, "\r\n\r\nFlooding on the ring road\r\nDevice ID:")) << *message;
    EXPECT_TRUE(has(run.err, "Example mail sink: kept a message from <newsdesk> to <newsdesk@example.com> in " + kept))
        << run.err;
    // The mail login's password must not appear anywhere in the log.
    EXPECT_FALSE(has(run.err, "example-smtp-password")) << "the login is not logged";
}
}  // namespace
