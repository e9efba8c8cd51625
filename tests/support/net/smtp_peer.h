// SMTPPeer: a real SMTP server for a test (Debian's aiosmtpd, run by smtp_peer.py next
// to this file) on 127.0.0.1 at a free port: plain, or offering STARTTLS with the test
// certificate; AUTH PLAIN and LOGIN with one known login. The test starts it, sends, reads
// what arrived, and the peer is stopped (its process ended and reaped) when destroyed.
//
//   testsupport::SMTPPeer peer({.startTLS = true});
//   message->setRelayPorts({peer.port()});
//   ... send ...
//   auto mail = peer.waitForMessage(1);     // the first message, as the server got it
//
// Used from the test's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/net/python_peer_process.h"

namespace testsupport {

struct ReceivedMail {
    std::string data;  // as received: CR LF line ends, dots un-stuffed, no final "."
    std::string mailFrom;
    std::vector<std::string> recipients;
    std::vector<std::string> mailOptions;
    std::string login;  // the login that authenticated, or empty
    bool overTLS = false;
    // As a mail parser reads the data: the decoded subject, and the first text/plain part
    // decoded (its line ends as the parser gives them) with the charset it names.
    std::string subject;
    std::string text;
    std::string textCharset;
};

class SMTPPeer {
public:
    struct Options {
        bool startTLS = false;
        bool loginOnly = false;  // AUTH LOGIN offered, PLAIN not
        std::string login = "newsdesk";
        std::string password = "s3cret";
        std::string rcptReply;  // the reply to every RCPT instead of "250 OK" (the recipient is kept)
        std::string dataReply;  // the reply to the data instead of taking the message
    };

    SMTPPeer() : SMTPPeer(Options{}) {}
    explicit SMTPPeer(const Options& options);
    ~SMTPPeer();
    SMTPPeer(const SMTPPeer&) = delete;
    SMTPPeer& operator=(const SMTPPeer&) = delete;

    // 0 when the server could not be started (the reason is in startError()).
    int port() const { return process_ ? process_->port() : 0; }
    const std::string& startError() const { return process_ ? process_->startError() : error_; }
    const Options& options() const { return options_; }

    // The `number`th message received (1 for the first), waiting up to `seconds` of real
    // time for it to arrive; nullopt when it does not.
    std::optional<ReceivedMail> waitForMessage(int number, double seconds = 20) const;
    // Messages received so far.
    int messageCount() const;

private:
    Options options_;
    std::string folder_;
    std::unique_ptr<PythonPeerProcess> process_;
    std::string error_;
};

}  // namespace testsupport
