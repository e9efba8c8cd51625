// The SMTP client against scripted peers: what a real server rarely does on demand
// (split replies, odd capabilities, refusals, hang-ups, silence).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>

#include "platform/foundation/exception.h"
#include "src/share/smtp/base64_additions.h"
#include "tests/src/share/smtp/smtp_test_support.h"
#include "tests/support/net/test_certificate.h"

namespace smtptest {
namespace {

// The ManualClock moves only when a test advances it, so every timeout below fires exactly when
// the test advances past it.
class SMTPClientScripted : public platform::testing::TempHomeTest {
protected:
    platform::testing::ManualClock clock;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// AUTH PLAIN sends NUL, login, NUL, password in base64; the length 16 (1 + 8 + 1 + 6) keeps both
// NULs in the string.
const std::string kAuthPlainLine = "AUTH PLAIN " + encodeBase64ForData(std::string("\0newsdesk\0s3cret", 16));

// A whole conversation, with the greeting and EHLO reply given.
std::vector<Turn> conversation(std::string greeting, std::string ehloReply, bool byteByByte = false) {
    // Turn indexes 0 to 7 are greeting, EHLO, AUTH, MAIL, RCPT, DATA, message data and QUIT, and
    // replacingFrom callers count on them; byteByByte is passed to every turn.
    return {{"", greeting, byteByByte},        {"EHLO localhost", ehloReply, byteByByte},
            {"AUTH PLAIN", "235 ok\r\n", byteByByte}, {"MAIL FROM:<newsdesk@example.com>", "250 ok\r\n", byteByByte},
            {"RCPT TO:<tips@example.com>", "250 ok\r\n", byteByByte}, {"DATA", "354 go on\r\n", byteByByte},
            {kData, "250 queued\r\n", byteByByte},  {"QUIT", "221 bye\r\n", byteByByte}};
}

// STARTTLS, then AUTH LOGIN over TLS (the peer offers only LOGIN there), then the message.
std::vector<Turn> secureLoginConversation() {
    // The turn with no expectation and kStartTLS is where the peer switches to TLS; everything
    // after it, the second EHLO and the LOGIN exchange, runs over TLS.
    return {{"", "220 ready\r\n"},
            {"EHLO localhost", "250-peer\r\n250-AUTH LOGIN\r\n250 STARTTLS\r\n"},
            {"STARTTLS", "220 go ahead\r\n"},
            {"", kStartTLS},
            {"EHLO localhost", "250-peer\r\n250 AUTH LOGIN\r\n"},
            {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
            {encodeBase64ForData(std::string("newsdesk")), "334 UGFzc3dvcmQ6\r\n"},
            {encodeBase64ForData(std::string("s3cret")), "235 ok\r\n"},
            {"MAIL FROM", "250 ok\r\n"},
            {"RCPT TO", "250 ok\r\n"},
            {"DATA", "354 go on\r\n"},
            {kData, "250 queued\r\n"},
            {"QUIT", "221 bye\r\n"}};
}

std::vector<Turn> replacingFrom(std::vector<Turn> turns, std::size_t index, std::vector<Turn> rest) {
    // Keeps the first index turns and appends rest, so index 2 keeps the greeting and EHLO and
    // swaps everything from AUTH on.
    turns.resize(index);
    turns.insert(turns.end(), rest.begin(), rest.end());
    return turns;
}

// The whole conversation with a server announcing both mechanisms and 8BITMIME.
std::vector<Turn> standardConversation() {
    return conversation("220 ready\r\n", "250-peer\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n");
}

// A server offering LOGIN only, with its two challenges.
std::vector<Turn> loginOnly(const char* userChallenge, const char* passwordChallenge) {
    // Index 1 keeps only the greeting; EHLO and every later turn are replaced.
    return replacingFrom(standardConversation(), 1,
                         {{"EHLO", "250-peer\r\n250 AUTH LOGIN\r\n"},
                          {"AUTH LOGIN", userChallenge},
                          {encodeBase64ForData(std::string("newsdesk")), passwordChallenge},
                          {encodeBase64ForData(std::string("s3cret")), "235 ok\r\n"},
                          {"MAIL FROM:<newsdesk@example.com>", "250 ok\r\n"},
                          {"RCPT TO:<tips@example.com>", "250 ok\r\n"},
                          {"DATA", "354 go on\r\n"},
                          {kData, "250 queued\r\n"},
                          {"QUIT", "221 bye\r\n"}});
}

TEST_F(SMTPClientScripted, ConversationsEndInTheirOneResult) {
    auto standard = standardConversation();
    struct Case {
        const char* name;
        std::vector<Turn> turns;
        std::string to;
        long code;  // 0: sent
        const char* description;
    };
    // Negative codes are the client's own errors, such as -2 for an unsupported mechanism and -4
    // for an interrupted connection; a 553 is reported under 550's code and text, and addresses
    // split by ";" work like those split by ",".
    const Case cases[] = {
        {"multi-line greeting", conversation("220-peer welcome\r\n220-still\r\n220 ready\r\n", "250-peer\r\n250 AUTH PLAIN\r\n"),
         "tips@example.com", 0, ""},
        {"capabilities on the last line", conversation("220 ready\r\n", "250-peer\r\n250 AUTH LOGIN PLAIN\r\n"),
         "tips@example.com", 0, ""},
        {"every reply split into single bytes",
         conversation("220 ready\r\n", "250-peer\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n", true), "tips@example.com", 0, ""},
        {"LOGIN only", loginOnly("334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n"), "tips@example.com", 0, ""},
        {"LOGIN challenges worded otherwise (\"User Name\", \"Password\")",
         loginOnly("334 VXNlciBOYW1l\r\n", "334 UGFzc3dvcmQ=\r\n"), "tips@example.com", 0, ""},
        {"no mechanism the client speaks", conversation("220 ready\r\n", "250-peer\r\n250 AUTH CRAM-MD5 DIGEST-MD5\r\n"),
         "tips@example.com", -2, "Unsupported login mechanism."},
        {"535", replacingFrom(standard, 2, {{"AUTH PLAIN", "535 5.7.8 no\r\n"}}), "tips@example.com", 535,
         "Invalid username or password."},
        {"530 to the second recipient",
         replacingFrom(standard, 4, {{"RCPT TO:<tips@example.com>", "250 ok\r\n"}, {"RCPT TO:<boss@example.com>", "530 auth first\r\n"}}),
         "tips@example.com, boss@example.com", 530, "Relay rejected."},
        {"550 to the second recipient",
         replacingFrom(standard, 4, {{"RCPT TO:<tips@example.com>", "250 ok\r\n"}, {"RCPT TO:<boss@example.com>", "550 no such user\r\n"}}),
         "tips@example.com, boss@example.com", 550, "To address rejected."},
        {"553 to the second recipient",
         replacingFrom(standard, 4, {{"RCPT TO:<tips@example.com>", "250 ok\r\n"}, {"RCPT TO:<boss@example.com>", "553 bad\r\n"}}),
         "tips@example.com; boss@example.com", 550, "To address rejected."},
        {"550 after the data", replacingFrom(standard, 6, {{kData, "550 rejected\r\n"}}), "tips@example.com", 550,
         "Failed to logout."},
        {"221 instead of taking the data", replacingFrom(standard, 6, {{kData, "221 bye\r\n"}}), "tips@example.com", -4,
         "The connection to the server was interrupted."},
        {"early close", replacingFrom(standard, 2, {{"AUTH PLAIN", kClose}}), "tips@example.com", -4,
         "The connection to the server was interrupted."},
        {"250 to the data, then a close without 221", replacingFrom(standard, 6, {{kData, "250 queued\r\n"}, {"", kClose}}),
         "tips@example.com", 0, ""},
        {"251 to the recipients",
         replacingFrom(standard, 4, {{"RCPT TO:<tips@example.com>", "251 will forward\r\n"},
                                     {"RCPT TO:<boss@example.com>", "251 will forward\r\n"},
                                     {"DATA", "354 go on\r\n"}, {kData, "250 queued\r\n"}, {"QUIT", "221 bye\r\n"}}),
         "tips@example.com, boss@example.com", 0, ""},
        {"451 to the data", replacingFrom(standard, 6, {{kData, "451 4.3.0 try later\r\n"}}), "tips@example.com", 451,
         "4.3.0 try later"},
        {"a refusal of several lines", replacingFrom(standard, 6, {{kData, "554-5.7.1 refused\r\n554 5.7.1 looks like spam\r\n"}}),
         "tips@example.com", 554, "5.7.1 refused 5.7.1 looks like spam"},
        {"a greeting that refuses, code alone", conversation("554\r\n", ""), "tips@example.com", 554, "554"},
        {"a refused QUIT after the data was taken", replacingFrom(standard, 7, {{"QUIT", "500 what\r\n"}}), "tips@example.com",
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        ScriptedPeer peer(c.turns);
        auto message = makeMessage(recorder, {peer.port()});
        message->setToEmail(c.to);
        ASSERT_TRUE(message->send());
        message.reset();  // only the recorder holds it, and lets it go with the result
        ASSERT_TRUE(waitForResult(*recorder));
        ASSERT_NO_FATAL_FAILURE(expectOneResult(*recorder, c.code, c.description));
        // Once the result is in, the recorder no longer holds the message, so nothing keeps it
        // alive.
        EXPECT_EQ(recorder->held, nullptr);
        // The peer must have played its script out within a second.
        ASSERT_TRUE(peer.server().waitForFinished(1));
        // One more pass of the loop without waiting, so a late second result would be counted.
        platform::RunLoop::main().runUntil([] { return false; }, 0);
        EXPECT_EQ(recorder->results(), 1u) << "exactly one result";
    }
}

TEST_F(SMTPClientScripted, A421LeftOpenFailsAtOnceInEveryWaitingState) {
    // Every state the client waits in, TLS and LOGIN included; the clock stands still, so
    // only a result that comes at once is heard. After QUIT the message was already taken.
    testsupport::CAFileOverride trust(testsupport::TestCertificate::shared().certificatePath());
    const std::vector<Turn> whole = secureLoginConversation();
    // Each pair is a turn of secureLoginConversation and the state the client reports when that
    // turn's reply arrives; turn 3, the switch to TLS, has no SMTP reply, and the EHLO over TLS at
    // turn 4 is state 2 again.
    const std::pair<std::size_t, std::uint32_t> turnAndState[] = {{0, 1}, {1, 2}, {2, 3}, {4, 2}, {5, 4},  {6, 5},
                                                                  {7, 6}, {8, 7}, {9, 8}, {10, 9}, {11, 10}, {12, 11}};
    for (auto [turn, state] : turnAndState) {
        SCOPED_TRACE(state);
        recorder = std::make_shared<Recorder>();
        // Keeps turns 0 up to the chosen one, whose reply then becomes the 421.
        auto turns = replacingFrom(whole, turn + 1, {});
        turns.back().reply = "421 4.3.2 shutting down\r\n";
        ScriptedPeer peer(turns);  // stays open until the client hangs up
        auto message = makeMessage(recorder, {peer.port()});
        ASSERT_TRUE(message->send());
        ASSERT_TRUE(waitForResult(*recorder)) << "no result at once";
        ASSERT_EQ(recorder->states.back(), state);
        ASSERT_EQ(recorder->results(), 1u);
        // In the state after QUIT the data was already taken, so the 421 still leaves a sent
        // message.
        if (state == kSMTPWaitingQuitReply) {
            EXPECT_EQ(recorder->sent, 1);
        } else {
            ASSERT_EQ(recorder->failures.size(), 1u);
            EXPECT_EQ(recorder->failures[0].code, 421);
            EXPECT_EQ(recorder->failures[0].localizedDescription(), "4.3.2 shutting down");
            EXPECT_EQ(recorder->failures[0].userInfo["NSLocalizedRecoverySuggestion"].stringValue(),
                      "Try sending your message again later.");
        }
        ASSERT_TRUE(peer.server().waitForFinished(1)) << "the client hung up";
    }
}

// A server on a slow link: it answers up to "354" at once, then takes the message data
// only as the test lets it, one piece at a time, through a small receive buffer. At the
// final "." it answers "250" (when `holdsVerdict`, only once the test lets it), then "221"
// to QUIT.
class DataReadingPeer {
public:
    // The test releases the data in steps of 512 KiB.
    static constexpr std::size_t kPieceSize = 512 * 1024;

    // With holdsVerdict, verdictAllowed_ starts false and the "250" waits for allowVerdict;
    // server_ runs play for the connection, and the mutex guards everything play shares with the
    // test.
    explicit DataReadingPeer(bool holdsVerdict = false)
        : verdictAllowed_(!holdsVerdict), server_([this](testsupport::ServerConnection& c) { play(c); }) {}
    // Setting stopping_ and waking both waits before stopping the server lets play return from
    // either wait rather than sit in it.
    ~DataReadingPeer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        server_.stop();
    }
    int port() const { return server_.port(); }
    // Lets the peer read one more piece, or everything there is; the main loop must run
    // for it to arrive (until finishedReading()).
    void allowPiece() { allowUpTo(data().size() + kPieceSize); }
    // npos lifts the limit.
    void allowEverything() { allowUpTo(std::string::npos); }
    void allowUpTo(std::size_t total) {
        std::lock_guard lock(mutex_);
        allowed_ = total;
        changed_.notify_all();
    }
    bool finishedReading() const {
        std::lock_guard lock(mutex_);
        // True once the connection ended, the final "." line arrived or the limit was reached;
        // data_ may pass the limit, hence ">=".
        return ended_ || data_.ends_with("\r\n.\r\n") || data_.size() >= allowed_;
    }
    // The data received so far.
    std::string data() const {
        std::lock_guard lock(mutex_);
        return data_;
    }
    bool connectionEnded() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    void allowVerdict() {
        std::lock_guard lock(mutex_);
        verdictAllowed_ = true;
        changed_.notify_all();
    }

private:
    void play(testsupport::ServerConnection& c) {
        // A 16 KiB receive buffer leaves the client's writes waiting while the peer is not
        // reading.
        int small = 16 * 1024;
        ::setsockopt(c.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        for (auto [expect, reply] : {std::pair{"", "220 ready\r\n"}, {"EHLO", "250 AUTH PLAIN\r\n"}, {"AUTH", "235 ok\r\n"},
                                     {"MAIL", "250 ok\r\n"}, {"RCPT", "250 ok\r\n"}, {"DATA", "354 go on\r\n"}}) {
            // Only the greeting has no expectation and is written without reading; lines are read
            // but not checked, and a failed read means the client hung up.
            if (*expect && !c.readLine()) return end();
            c.write(reply);
        }
        for (;;) {
            std::unique_lock lock(mutex_);
            // Reads only while the test allows more than has arrived, or returns when the peer is
            // being destroyed.
            changed_.wait(lock, [&] { return stopping_ || allowed_ > data_.size(); });
            if (stopping_) return;
            // The lock is released around the blocking read, so the test can call data() and allow
            // more meanwhile.
            lock.unlock();
            std::string piece = c.readSome();
            lock.lock();
            // An empty read means the client closed the connection.
            if (piece.empty()) break;
            data_ += piece;
            // CR LF "." CR LF ends the message data.
            bool done = data_.ends_with("\r\n.\r\n");
            changed_.notify_all();
            if (done) {
                changed_.wait(lock, [&] { return stopping_ || verdictAllowed_; });
                if (stopping_) return;
                lock.unlock();
                c.write("250 queued\r\n");
                // Any further line, normally QUIT, gets "221".
                if (c.readLine()) c.write("221 bye\r\n");
                break;
            }
        }
        end();
    }
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string data_;
    // No data is read until the test allows some.
    std::size_t allowed_ = 0;
    bool ended_ = false;
    bool stopping_ = false;
    bool verdictAllowed_;
    testsupport::LoopbackTCPServer server_;
};

// A photo of `bytes`, as the e-mail screen attaches it.
platform::Value photoPart(std::size_t bytes) {
    platform::Data photo(bytes);
    // Mixing i * 131 with i >> 9 gives varied bytes, so the base64 text is not one repeated
    // pattern.
    for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = std::uint8_t(i * 131 + (i >> 9));
    return platform::Value::dictionary({{kSKPSMTPPartContentTypeKey, "image/jpeg"},
                                        {kSKPSMTPPartContentTransferEncodingKey, "base64"},
                                        {kSKPSMTPPartMessageKey, encodeWrappedBase64ForData(photo)}});
}

TEST_F(SMTPClientScripted, APhotoOnASlowLinkIsSentWhileThePeerKeepsReading) {
    // The peer takes one piece of the data every 50 s: the upload takes minutes, and no
    // 60 s pass without the peer taking some of it.
    DataReadingPeer peer;
    auto message = makeMessage(recorder, {peer.port()});
    message->setParts(platform::Value::array({textPart("Look"), photoPart(5 * 1024 * 1024)}));
    ASSERT_TRUE(message->send());
    auto& loop = platform::RunLoop::main();
    // Waits until the client has reached the state of sending the message data.
    ASSERT_TRUE(loop.runUntil([&] { return message->sendState() == kSMTPWaitingSendSuccess; }, 20));
    int pieces = 0;
    while (!peer.data().ends_with("\r\n.\r\n")) {
        // No more than 40 pieces are allowed before the test gives up.
        ASSERT_LT(++pieces, 40);
        // 50 s pass before each new piece, and no result may have come yet.
        clock.advance(50);
        ASSERT_EQ(recorder->results(), 0u) << "given up after " << pieces << " pieces";
        peer.allowPiece();
        ASSERT_TRUE(loop.runUntil([&] { return peer.finishedReading(); }, 20));
    }
    ASSERT_TRUE(waitForResult(*recorder));
    EXPECT_EQ(recorder->sent, 1) << (recorder->failures.empty() ? "" : recorder->failures[0].description());
    // The 5 MiB photo becomes about 7 MB of wrapped base64, some 14 pieces, so more than four
    // pieces means more than 200 s passed.
    EXPECT_GT(pieces, 4) << "the upload took longer than one watchdog";
}

TEST_F(SMTPClientScripted, APeerThatStopsReadingBeforeTheEndGetsAFailureAndNeverTheEnd) {
    // The peer stops with the last 100 KB unread, which the client's socket still holds
    // when it gives up: the connection is reset, so the peer that reads again later can
    // never complete a message reported as failed.
    DataReadingPeer peer;
    auto photo = photoPart(5 * 1024 * 1024);
    // The peer is allowed to read up to 100 KiB short of the photo's encoded length, so the
    // photo's end and the final "." stay unread.
    std::size_t photoText = photo[kSKPSMTPPartMessageKey].stringValue().size();
    auto message = makeMessage(recorder, {peer.port()});
    message->setParts(platform::Value::array({textPart("Look"), photo}));
    ASSERT_TRUE(message->send());
    auto& loop = platform::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return message->sendState() == kSMTPWaitingSendSuccess; }, 20));
    peer.allowUpTo(photoText - 100 * 1024);
    ASSERT_TRUE(loop.runUntil([&] { return peer.finishedReading(); }, 20));
    loop.runUntil([] { return false; }, 0.1);  // the client queues what the socket takes
    // 55 s after the peer's last read there is still no result.
    clock.advance(55);
    EXPECT_EQ(recorder->results(), 0u);
    clock.advance(15);  // the watchdog notices the peer's last progress within 5 s
    ASSERT_EQ(recorder->failures.size(), 1u);
    // -5 is the client's timeout code, the same as for silence.
    EXPECT_EQ(recorder->failures[0].code, -5);
    // The peer may now read all that reached it; the data's end must not be there.
    peer.allowEverything();
    ASSERT_TRUE(loop.runUntil([&] { return peer.connectionEnded(); }, 20));
    EXPECT_EQ(peer.data().find("\r\n.\r\n"), std::string::npos) << "the end of the data never arrives";
    // The reset connection brings no second result.
    EXPECT_EQ(recorder->results(), 1u);
}

TEST_F(SMTPClientScripted, TheVerdictOnTheWholeDataIsAwaitedTenMinutes) {
    // The peer has every byte, final "." included, at once and gives its verdict late (or
    // never): the client waits for it as long as a server may take to check a message.
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers);
        recorder = std::make_shared<Recorder>();
        // The peer holds back its "250" until allowVerdict.
        DataReadingPeer peer(true);
        peer.allowEverything();
        auto message = makeMessage(recorder, {peer.port()});
        ASSERT_TRUE(message->send());
        auto& loop = platform::RunLoop::main();
        ASSERT_TRUE(loop.runUntil([&] { return peer.data().ends_with("\r\n.\r\n"); }, 20));
        // The client looks every 5 s whether the peer acknowledged the last bytes; once it
        // has, only the verdict is awaited.
        auto awaitsVerdict = [&] {
            // A watchdog due more than 60 s from now marks the wait for the verdict.
            const auto& timer = message->watchdogTimer();
            return timer && timer->fireDate() - platform::Clock::now() > 60;
        };
        // Up to six looks, 5 s apart, for the client to see its last bytes acknowledged.
        for (int look = 0; look < 6 && !awaitsVerdict(); ++look) {
            loop.runUntil([] { return false; }, 0.05);
            clock.advance(5);
        }
        ASSERT_TRUE(awaitsVerdict());
        // 70 s on, past any 60 s watchdog, there is still no result.
        clock.advance(70);
        EXPECT_EQ(recorder->results(), 0u) << "no verdict yet";
        if (answers) {
            peer.allowVerdict();
            ASSERT_TRUE(waitForResult(*recorder));
            EXPECT_EQ(recorder->sent, 1);
        } else {
            // 590 s after the verdict wait began there is no result, at 610 s the timeout: the
            // limit lies between the two, about ten minutes.
            clock.advance(520);
            EXPECT_EQ(recorder->results(), 0u);
            clock.advance(20);
            ASSERT_EQ(recorder->failures.size(), 1u);
            EXPECT_EQ(recorder->failures[0].code, -5);
        }
    }
}

// Peers that hang up during the data, refuse early or answer with the code alone: each
// gets its own outcome at once (the clock stands still), and the peer never gets the
// message twice, nor a command inside its data.
TEST_F(SMTPClientScripted, PeersThatHangUpRefuseEarlyOrAnswerTerselyGetTheirOwnOutcomeAtOnce) {
    // Keeps greeting through DATA, turns 0 to 5, and replaces the message data and QUIT.
    auto midData = [](std::vector<Turn> rest) { return replacingFrom(standardConversation(), 6, std::move(rest)); };
    // Every reply is a code alone, the last EHLO line included.
    std::vector<Turn> terse = {{"", "220\r\n"},          {"EHLO", "250-peer\r\n250-AUTH PLAIN\r\n250\r\n"},
                               {"AUTH PLAIN", "235\r\n"}, {"MAIL FROM", "250\r\n"},
                               {"RCPT TO", "250\r\n"},    {"DATA", "354\r\n"},
                               {kData, "250\r\n"},        {"QUIT", "221\r\n"}};
    struct Case {
        const char* name;
        std::vector<Turn> turns;
        bool large;  // a message far larger than the sockets hold
        long code;   // 0: sent
        const char* description;
    };
    const char* interrupted = "The connection to the server was interrupted.";
    const Case cases[] = {
        {"552 then a close mid-data", midData({{kDataStart, "552 5.3.4 Message size exceeds limit\r\n"}, {"", kClose}}), true,
         552, "5.3.4 Message size exceeds limit"},
        {"a close mid-data", midData({{kDataStart, kClose}}), true, -4, interrupted},
        {"a reset mid-data", midData({{kDataStart, kReset}}), true, -4, interrupted},
        {"a 250 before the data's end", midData({{kDataStart, "250 2.0.0 Ok\r\n"}}), true, -6,
         "The server replied before the whole message was sent."},
        {"replies that are their code alone", terse, false, 0, ""},
        {"empty LOGIN challenges", loginOnly("334 \r\n", "334\r\n"), false, 0, ""},
        {"the final reply cut by the close", midData({{kData, "250 2.0.0 Ok: queued"}, {"", kClose}}), false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        ScriptedPeer peer(c.turns);
        auto message = makeMessage(recorder, {peer.port()});
        // An 8 MiB photo leaves the client still writing when the peer acts.
        if (c.large) message->setParts(platform::Value::array({textPart("Look"), photoPart(8 * 1024 * 1024)}));
        ASSERT_TRUE(message->send());
        message.reset();
        ASSERT_TRUE(waitForResult(*recorder)) << "no result at once";
        ASSERT_TRUE(peer.server().waitForFinished(1)) << "the client hung up";
        platform::RunLoop::main().runUntil([] { return false; }, 0);
        ASSERT_NO_FATAL_FAILURE(expectOneResult(*recorder, c.code, c.description));
        // The peer counts a message only when the client reports it sent.
        EXPECT_EQ(peer.messagesReceived(), c.code == 0 ? 1 : 0);
        // QUIT only as the command after a message taken, never inside the data.
        for (const std::string& said : peer.heard()) {
            bool quitAfterTheData = said == "QUIT" && c.code == 0;
            EXPECT_TRUE(quitAfterTheData || said.find("QUIT") == std::string::npos) << said.substr(0, 80);
        }
    }
}

TEST_F(SMTPClientScripted, ALineBreakInAnyAddressFailsTheMessageBeforeItConnects) {
    ScriptedPeer peer(conversation("220 ready\r\n", "250 AUTH PLAIN\r\n"));
    // CR LF with a command, a bare LF with a header, and a NUL: the length 21 keeps both the NUL
    // and the text after it.
    const std::string injected[] = {"tips@example.com\r\nRCPT TO:<evil@example.com>", "tips@example.com\nBcc: evil@example.com",
                                    std::string("tips@example.com\0evil", 21)};
    for (auto setter : {&SKPSMTPMessage::setFromEmail, &SKPSMTPMessage::setToEmail, &SKPSMTPMessage::setCcEmail,
                        &SKPSMTPMessage::setBccEmail, &SKPSMTPMessage::setReplyToEmail}) {
        for (const std::string& address : injected) {
            recorder = std::make_shared<Recorder>();
            auto message = makeMessage(recorder, {peer.port()});
            (message.get()->*setter)(address);
            // send returns false and the -7 failure is already recorded, before the loop has run.
            EXPECT_FALSE(message->send());
            ASSERT_EQ(recorder->failures.size(), 1u);
            EXPECT_EQ(recorder->failures[0].code, -7);
            EXPECT_EQ(recorder->failures[0].localizedDescription(), "An address holds a line break.");
        }
    }
    platform::RunLoop::main().runUntil([] { return false; }, 0.05);
    // No address got as far as a connection.
    EXPECT_EQ(peer.server().connectionCount(), 0u);
}

TEST_F(SMTPClientScripted, SaysWhatTheConversationNeeds) {
    // 8BITMIME and both mechanisms announced: AUTH PLAIN with the login, then the body
    // announced as 8-bit; recipients one RCPT at a time, each answered before the next.
    ScriptedPeer peer(replacingFrom(conversation("220 ready\r\n", "250-peer\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n"), 3,
                                    {{"MAIL FROM", "250 ok\r\n"},
                                     {"RCPT TO", "250 ok\r\n"},
                                     {"RCPT TO", "250 ok\r\n"},
                                     {"RCPT TO", "250 ok\r\n"},
                                     {"DATA", "354 go on\r\n"},
                                     {kData, "250 queued\r\n"},
                                     {"QUIT", "221 bye\r\n"}}));
    auto message = makeMessage(recorder, {peer.port()});
    message->setToEmail("tips@example.com");
    message->setCcEmail("Boss <boss@example.com>");
    message->setBccEmail("archive@example.com");
    ASSERT_TRUE(message->send());
    ASSERT_TRUE(waitForResult(*recorder));
    EXPECT_EQ(recorder->sent, 1);
    ASSERT_TRUE(peer.server().waitForFinished(1));
    auto heard = peer.heard();
    // Nine lines: EHLO, AUTH, MAIL, three RCPT, DATA, the message and QUIT.
    ASSERT_EQ(heard.size(), 9u);
    EXPECT_EQ(heard[0], "EHLO localhost");
    EXPECT_EQ(heard[1], kAuthPlainLine);
    EXPECT_EQ(heard[2], "MAIL FROM:<newsdesk@example.com> BODY=8BITMIME");
    EXPECT_EQ(heard[3], "RCPT TO:<tips@example.com>");
    // An address with a display name goes into RCPT TO as given, without angle brackets added.
    EXPECT_EQ(heard[4], "RCPT TO:Boss <boss@example.com>");
    EXPECT_EQ(heard[5], "RCPT TO:<archive@example.com>");
    EXPECT_EQ(heard[6], "DATA");
    EXPECT_NE(heard[7].find("\r\nCc:Boss <boss@example.com>\r\n"), std::string::npos);
    EXPECT_EQ(heard[7].find("archive@"), std::string::npos) << "Bcc is never a header";
    EXPECT_EQ(heard[8], "QUIT");
    // The delegate heard the state each line arrived in.
    EXPECT_EQ(recorder->states, (std::vector<std::uint32_t>{1, 2, 2, 2, 6, 7, 8, 8, 8, 9, 10, 11}));
}

TEST_F(SMTPClientScripted, SilenceEndsInATimeoutOnTheClockNeverAHang) {
    // An empty reply: the peer never answers EHLO.
    ScriptedPeer peer({{"", "220 ready\r\n"}, {"EHLO", ""}});
    auto message = makeMessage(recorder, {peer.port()});
    ASSERT_TRUE(message->send());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return message->sendState() == kSMTPWaitingEHLOReply; }, 20));
    // Makes sure EHLO was sent before the clock moves.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return peer.heard().size() == 1; }, 20));
    // No result at 19.9 s, the timeout at 20.1 s.
    clock.advance(19.9);
    EXPECT_EQ(recorder->results(), 0u);
    clock.advance(0.2);
    ASSERT_EQ(recorder->failures.size(), 1u);
    EXPECT_EQ(recorder->failures[0].code, -5);
    EXPECT_EQ(recorder->failures[0].localizedDescription(), "Timeout sending message.");
}

TEST_F(SMTPClientScripted, AMissingReplyToQuitStillCountsAsSent) {
    auto turns = conversation("220 ready\r\n", "250 AUTH PLAIN\r\n");
    // The peer never answers QUIT.
    turns.back().reply = "";
    ScriptedPeer peer(turns);
    auto message = makeMessage(recorder, {peer.port()});
    ASSERT_TRUE(message->send());
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return message->sendState() == kSMTPWaitingQuitReply; }, 20));
    // 20 s of silence after QUIT still leave the message sent, with no failure.
    clock.advance(20);
    EXPECT_EQ(recorder->sent, 1);
    EXPECT_TRUE(recorder->failures.empty());
}

TEST_F(SMTPClientScripted, PortsWithoutAGreetingArePassedOverAfterEightSecondsEach) {
    // Accepts and reads but never greets.
    auto mute = [](testsupport::ServerConnection& c) { c.readSome(); };
    testsupport::LoopbackTCPServer first(mute), second(mute);
    ScriptedPeer third(conversation("220 ready\r\n", "250 AUTH PLAIN\r\n"));
    auto message = makeMessage(recorder, {first.port(), second.port(), third.port()});
    ASSERT_TRUE(message->send());
    auto& loop = platform::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return first.connectionCount() == 1; }, 20));
    loop.runUntil([] { return false; }, 0.05);
    // At 7.9 s the second port is untried; at 8.0 s the client moves on to it.
    clock.advance(7.9);
    EXPECT_EQ(second.connectionCount(), 0u);
    clock.advance(0.1);
    ASSERT_TRUE(loop.runUntil([&] { return second.connectionCount() == 1; }, 20));
    // Another 8 s passes the second silent port for the third.
    clock.advance(8);
    ASSERT_TRUE(waitForResult(*recorder));
    EXPECT_EQ(recorder->sent, 1);
    EXPECT_EQ(third.server().connectionCount(), 1u);
}

TEST_F(SMTPClientScripted, APortThatRefusesIsPassedOverAndNoPortLeftIsReported) {
    int refusing;
    {
        // The server is gone at the end of the block, so connecting to its port is refused.
        testsupport::LoopbackTCPServer gone([](testsupport::ServerConnection&) {});
        refusing = gone.port();
    }
    ScriptedPeer peer(conversation("220 ready\r\n", "250 AUTH PLAIN\r\n"));
    auto message = makeMessage(recorder, {refusing, peer.port()});
    ASSERT_TRUE(message->send());
    ASSERT_TRUE(waitForResult(*recorder));
    EXPECT_EQ(recorder->sent, 1);

    auto lone = std::make_shared<Recorder>();
    // With only the refusing port, -3 is reported once the attempt fails.
    auto refused = makeMessage(lone, {refusing});
    ASSERT_TRUE(refused->send());
    ASSERT_TRUE(waitForResult(*lone));
    ASSERT_EQ(lone->failures.size(), 1u);
    EXPECT_EQ(lone->failures[0].code, -3);

    auto none = std::make_shared<Recorder>();
    auto portless = makeMessage(none, {});
    // With no port at all, send returns false and -3 is recorded at once.
    EXPECT_FALSE(portless->send());
    ASSERT_EQ(none->failures.size(), 1u);
    EXPECT_EQ(none->failures[0].code, -3);
    EXPECT_EQ(none->failures[0].localizedDescription(), "Unable to connect to the server.");
    // A second send on the same message throws.
    EXPECT_THROW(portless->send(), platform::AssertionFailure) << "a message is sent once";
}

TEST_F(SMTPClientScripted, ANewMessageTriesTheDefaultPortsAndACopyKeepsWhatIsSent) {
    auto message = makeMessage(recorder, {2525});
    message->setCcEmail("boss@example.com");
    message->setBccEmail("archive@example.com");
    message->setReplyToEmail("desk@example.com");
    // The copy has the default ports and a connect timeout of 8, not 2525 and 3, but keeps
    // addresses, login, password, host, subject, parts and delegate.
    message->setConnectTimeout(3);
    auto copy = message->copy();
    EXPECT_EQ(copy->relayPorts(), (std::vector<int>{587, 465, 25}));
    EXPECT_EQ(copy->connectTimeout(), 8.0);
    EXPECT_EQ(copy->sendState(), std::uint32_t(kSMTPIdle));
    EXPECT_EQ(copy->delegate(), recorder);
    for (auto [ours, theirs] : {std::pair{&SKPSMTPMessage::fromEmail, "newsdesk@example.com"},
                                {&SKPSMTPMessage::toEmail, "tips@example.com"}, {&SKPSMTPMessage::ccEmail, "boss@example.com"},
                                {&SKPSMTPMessage::bccEmail, "archive@example.com"},
                                {&SKPSMTPMessage::replyToEmail, "desk@example.com"}, {&SKPSMTPMessage::login, "newsdesk"},
                                {&SKPSMTPMessage::pass, "s3cret"}, {&SKPSMTPMessage::relayHost, "127.0.0.1"},
                                {&SKPSMTPMessage::subject, "Corvalo Message"}})
        EXPECT_EQ((copy.get()->*ours)(), theirs);
    EXPECT_EQ(copy->parts(), message->parts());
    EXPECT_TRUE(copy->requiresAuth());
    EXPECT_TRUE(copy->wantsSecure());
    EXPECT_TRUE(copy->validateSSLChain());
}

TEST_F(SMTPClientScripted, TLSStartsOverWhatTheServerSaidInTheClear) {
    // In the clear the peer offers PLAIN and slips a forged reply in behind its go-ahead;
    // over TLS it offers LOGIN only. The client drops the forged line, forgets the clear
    // capabilities and logs in with LOGIN over TLS.
    testsupport::CAFileOverride trust(testsupport::TestCertificate::shared().certificatePath());
    auto turns = secureLoginConversation();
    turns[1].reply = "250-peer\r\n250-AUTH PLAIN LOGIN\r\n250 STARTTLS\r\n";
    turns[2].reply = "220 go ahead\r\n250 AUTH PLAIN\r\n";
    ScriptedPeer peer(turns);
    auto message = makeMessage(recorder, {peer.port()});
    ASSERT_TRUE(message->send());
    ASSERT_TRUE(waitForResult(*recorder));
    EXPECT_EQ(recorder->sent, 1) << (recorder->failures.empty() ? "" : recorder->failures[0].description());
    // The message reports itself secure after sending over TLS.
    EXPECT_TRUE(message->isSecure());
}

TEST_F(SMTPClientScripted, TheCertificateMustNameTheRelayHostUnlessValidationIsOff) {
    // Trusted, but naming other.example, not the relay host.
    testsupport::TestCertificate other({.commonName = "other.example", .subjectAltNames = {"DNS:other.example"}});
    testsupport::CAFileOverride trust(other.certificatePath());
    auto clearThenTLS = conversation("220 ready\r\n", "250-peer\r\n250-AUTH PLAIN\r\n250 STARTTLS\r\n");
    // STARTTLS, the switch to TLS and a second EHLO go in after the clear EHLO.
    clearThenTLS.insert(clearThenTLS.begin() + 2, {{"STARTTLS", "220 go ahead\r\n"}, {"", kStartTLS},
                                                   {"EHLO localhost", "250 AUTH PLAIN\r\n"}});
    for (bool validate : {true, false}) {
        SCOPED_TRACE(validate);
        recorder = std::make_shared<Recorder>();
        // The peer presents the certificate naming other.example.
        ScriptedPeer peer(clearThenTLS, {.certificate = &other});
        auto message = makeMessage(recorder, {peer.port()});
        message->setValidateSSLChain(validate);
        ASSERT_TRUE(message->send());
        ASSERT_TRUE(waitForResult(*recorder));
        if (validate) {
            ASSERT_EQ(recorder->failures.size(), 1u);
            EXPECT_NE(recorder->failures[0].domain, "SKPSMTPMessageError") << "the stream's own TLS error";
        } else {
            EXPECT_EQ(recorder->sent, 1);
        }
    }
}

}  // namespace
}  // namespace smtptest
