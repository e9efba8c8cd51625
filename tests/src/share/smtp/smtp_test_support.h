// What the SMTP client tests share: a delegate that records the one result, a message
// ready to send to a loopback port, and a scripted peer that plays a conversation (what
// it expects the client to say, what it answers) on tests/support's TCP server.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "src/share/smtp/skpsmtp_message.h"
#include "tests/support/net/loopback_tcp_server.h"
#include "tests/support/temp_home.h"

namespace smtptest {

class Recorder : public SKPSMTPMessageDelegate {
public:
    void messageSent(SKPSMTPMessage&) override {
        ++sent;
        held.reset();
    }
    void messageFailedError(SKPSMTPMessage&, const platform::Error& error) override {
        failures.push_back(error);
        held.reset();
    }
    void messageState(SKPSMTPMessage&, std::uint32_t state) override { states.push_back(state); }
    std::size_t results() const { return std::size_t(sent) + failures.size(); }

    int sent = 0;
    std::vector<platform::Error> failures;
    std::vector<std::uint32_t> states;
    std::shared_ptr<SKPSMTPMessage> held;  // the owner's reference, let go in the result, as the screen does
};

// The recorder heard exactly one result: sent (`code` 0), or the client's error with this
// code and description.
inline void expectOneResult(const Recorder& recorder, long code, const std::string& description) {
    ASSERT_EQ(recorder.results(), 1u);
    if (code == 0) {
        EXPECT_EQ(recorder.sent, 1) << (recorder.failures.empty() ? "" : recorder.failures[0].description());
        return;
    }
    ASSERT_EQ(recorder.failures.size(), 1u);
    EXPECT_EQ(recorder.failures[0].domain, "SKPSMTPMessageError");
    EXPECT_EQ(recorder.failures[0].code, code);
    EXPECT_EQ(recorder.failures[0].localizedDescription(), description);
}

inline platform::Value textPart(const std::string& text) {
    return platform::Value::dictionary({{kSKPSMTPPartContentTypeKey, "text/plain"},
                                        {kSKPSMTPPartContentTransferEncodingKey, "8bit"},
                                        {kSKPSMTPPartMessageKey, text}});
}

// A message to 127.0.0.1 on `ports`, authenticating as newsdesk / s3cret, held by the recorder.
inline std::shared_ptr<SKPSMTPMessage> makeMessage(const std::shared_ptr<Recorder>& recorder, std::vector<int> ports) {
    auto message = SKPSMTPMessage::create();
    message->setRelayHost("127.0.0.1");
    message->setRelayPorts(std::move(ports));
    message->setFromEmail("newsdesk@example.com");
    message->setToEmail("tips@example.com");
    message->setRequiresAuth(true);
    message->setLogin("newsdesk");
    message->setPass("s3cret");
    message->setSubject("Corvalo Message");
    message->setWantsSecure(true);
    message->setParts(platform::Value::array({textPart("Hello")}));
    message->setDelegate(recorder);
    recorder->held = message;
    return message;
}

// Runs the main loop (real time, the clock standing still) until the recorder has a result.
inline bool waitForResult(const Recorder& recorder, double seconds = 20) {
    return platform::RunLoop::main().runUntil([&] { return recorder.results() > 0; }, seconds);
}

// One turn of a scripted conversation: read what the client says (a line starting with
// `expect`; kData: the message data up to its final "."; kDataStart: its first 64 KB;
// empty: nothing), then answer.
struct Turn {
    std::string expect;
    std::string reply;        // kClose: close the connection; kReset: reset it; kStartTLS: TLS handshake
    bool byteByByte = false;  // each byte of the reply written on its own
};
inline const std::string kData = "<data>";
inline const std::string kDataStart = "<data-start>";
inline const std::string kClose = "<close>";
inline const std::string kReset = "<reset>";
inline const std::string kStartTLS = "<starttls>";

// Plays `turns` on every connection, keeps what the client said, and, when the script is
// done, reads on until the client hangs up. Counts the messages whose final "." arrived.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::vector<Turn> turns, testsupport::LoopbackTCPServer::Options options = {})
        : turns_(std::move(turns)), server_([this](testsupport::ServerConnection& c) { play(c); }, options) {}
    int port() const { return server_.port(); }
    testsupport::LoopbackTCPServer& server() { return server_; }
    std::vector<std::string> heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    int messagesReceived() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    void play(testsupport::ServerConnection& c) {
        // A peer that stops partway through the data keeps a small window, so a large
        // message cannot all be in the sockets' buffers by then.
        if (std::any_of(turns_.begin(), turns_.end(), [](const Turn& t) { return t.expect == kDataStart; })) {
            int small = 16 * 1024;
            ::setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        for (const Turn& turn : turns_) {
            if (turn.expect == kData) {
                auto data = c.readUntil("\r\n.\r\n", 64 * 1024 * 1024);
                if (!data) return;
                keep(*data, true);
            } else if (turn.expect == kDataStart) {
                auto start = c.readExactly(64 * 1024);
                if (!start) return;
                keep(*start);
            } else if (!turn.expect.empty()) {
                auto line = c.readLine();
                if (!line) return;
                keep(*line);
                if (line->rfind(turn.expect, 0) != 0) return;
            }
            if (turn.reply == kClose) return c.close();
            if (turn.reply == kReset) return c.reset();
            if (turn.reply == kStartTLS) {
                if (!c.startTLS()) return;
                continue;
            }
            if (!turn.byteByByte) {
                c.write(turn.reply);
            } else {
                for (char byte : turn.reply) c.write(std::string(1, byte));
            }
        }
        while (auto line = c.readLine()) keep(*line, *line == ".");
    }
    void keep(std::string said, bool endsMessage = false) {
        std::lock_guard lock(mutex_);
        heard_.push_back(std::move(said));
        if (endsMessage) ++messages_;
    }

    std::vector<Turn> turns_;
    mutable std::mutex mutex_;
    std::vector<std::string> heard_;
    int messages_ = 0;
    testsupport::LoopbackTCPServer server_;
};

}  // namespace smtptest
