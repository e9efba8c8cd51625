// The SMTP client against a real server (aiosmtpd on loopback): logins, STARTTLS, and the
// message as the server received it.
#include <gtest/gtest.h>

#include "platform/foundation/strings.h"
#include "src/share/smtp/base64_additions.h"
#include "tests/src/share/smtp/smtp_test_support.h"
#include "tests/support/net/smtp_peer.h"
#include "tests/support/net/test_certificate.h"

namespace smtptest {
namespace {

// The ManualClock moves only when a test advances it, and the Recorder collects what the message's
// delegate reports; each test gets its own of both.
class SMTPClientAgainstAiosmtpd : public platform::testing::TempHomeTest {
protected:
    platform::testing::ManualClock clock;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// The server's copy of the message ends lines with CR LF; turning them into LF lets the expected
// text be written with "\n".
std::string withLF(std::string text) { return platform::replaceOccurrences(text, "\r\n", "\n"); }

TEST_F(SMTPClientAgainstAiosmtpd, LogsInWithPlainOrLoginInTheClearOrAfterSTARTTLS) {
    struct Case {
        const char* name;
        bool startTLS;
        bool loginOnly;
    };
    // Trusts the test certificate for the whole test, so the STARTTLS case can verify the loopback
    // server.
    testsupport::CAFileOverride trust(testsupport::TestCertificate::shared().certificatePath());
    for (const Case& c : {Case{"PLAIN", false, false}, Case{"LOGIN", false, true}, Case{"STARTTLS then PLAIN", true, false}}) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per case, so one case's result never counts in the next.
        recorder = std::make_shared<Recorder>();
        testsupport::SMTPPeer peer({.startTLS = c.startTLS, .loginOnly = c.loginOnly});
        // A port of 0 or less means the server did not start; startError says why.
        ASSERT_GT(peer.port(), 0) << peer.startError();
        auto message = makeMessage(recorder, {peer.port()});
        ASSERT_TRUE(message->send());
        ASSERT_TRUE(waitForResult(*recorder)) << "no result";
        // On a wrong count, the first failure's description is printed.
        ASSERT_EQ(recorder->sent, 1) << (recorder->failures.empty() ? "" : recorder->failures[0].description());
        auto mail = peer.waitForMessage(1);
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->login, "newsdesk");
        EXPECT_EQ(mail->overTLS, c.startTLS);
        EXPECT_EQ(mail->mailFrom, "newsdesk@example.com");
        EXPECT_EQ(mail->recipients, std::vector<std::string>{"tips@example.com"});
        // The server saw BODY=8BITMIME on MAIL FROM, the only option given.
        EXPECT_EQ(mail->mailOptions, std::vector<std::string>{"BODY=8BITMIME"});
    }
}

TEST_F(SMTPClientAgainstAiosmtpd, TheMessageArrivesAsWrittenAndALoneDotDoesNotEndIt) {
    testsupport::SMTPPeer peer;
    ASSERT_GT(peer.port(), 0) << peer.startError();
    // A lone "." line, a "QUIT" line and a line starting with two dots must all arrive unchanged:
    // none may end the data or act as a command.
    std::string text = "Line one\n.\nQUIT\n..two dots\nDevice ID:abc";
    platform::Data photo(600 * 1024);  // sent in several pieces
    // i * 7 cut to a byte gives varied bytes, so a wrong byte anywhere shows in the comparison.
    for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = std::uint8_t(i * 7);
    auto photoPart = platform::Value::dictionary(
        {{kSKPSMTPPartContentTypeKey, "image/jpeg;\r\n\tx-unix-mode=0644;\r\n\tname=\"selected_picture.jpg\""},
         {kSKPSMTPPartContentTransferEncodingKey, "base64"},
         {kSKPSMTPPartContentDispositionKey, "attachment;\r\n\tfilename=\"selected_picture.jpg\""},
         {kSKPSMTPPartMessageKey, encodeWrappedBase64ForData(photo)}});
    auto message = makeMessage(recorder, {peer.port()});
    message->setParts(platform::Value::array({textPart(text), photoPart}));
    ASSERT_TRUE(message->send());
    ASSERT_TRUE(waitForResult(*recorder));
    ASSERT_EQ(recorder->sent, 1);
    auto mail = peer.waitForMessage(1);
    ASSERT_TRUE(mail);
    std::string data = withLF(mail->data);
    // 13 is the length of "Message-id: <"; the id is what lies between it and the following "@".
    auto idStart = data.find("Message-id: <") + 13;
    std::string id = data.substr(idStart, data.find('@', idStart) - idStart);
    EXPECT_EQ(id.size(), 32u);
    // Apart from the id, the whole data is compared, so header order, the part headers with their
    // folded lines, the encoded photo and the boundaries must all match exactly.
    EXPECT_EQ(data,
              "Date: Thu, 01 Jan 2026 00:00:00 +0000\n"
              "Message-id: <" + id + "@127.0.0.1>\n"
              "From:newsdesk@example.com\n"
              "To:tips@example.com\n"
              "Content-Type: multipart/mixed; boundary=SKPSMTPMessage--Separator--Delimiter\n"
              "Mime-Version: 1.0 (SKPSMTPMessage 1.0)\n"
              "Subject:Corvalo Message\n"
              "\n"
              "--SKPSMTPMessage--Separator--Delimiter\n"
              "Content-Type: text/plain\n"
              "Content-Transfer-Encoding: 8bit\n"
              "\n" + text + "\n"
              "--SKPSMTPMessage--Separator--Delimiter\n"
              "Content-Disposition: attachment;\n\tfilename=\"selected_picture.jpg\"\n"
              "Content-Type: image/jpeg;\n\tx-unix-mode=0644;\n\tname=\"selected_picture.jpg\"\n"
              "Content-Transfer-Encoding: base64\n"
              "\n" + withLF(encodeWrappedBase64ForData(photo)) + "\n"
              "--SKPSMTPMessage--Separator--Delimiter\n"
              "\n");
    // Exactly one message was stored, so nothing after the lone "." was taken as a second one.
    EXPECT_EQ(peer.messageCount(), 1);
}

TEST_F(SMTPClientAgainstAiosmtpd, ANonASCIISubjectAndALongLineArriveAsTyped) {
    testsupport::SMTPPeer peer;
    ASSERT_GT(peer.port(), 0) << peer.startError();
    std::string paragraph;
    // Each "é" is two UTF-8 octets.
    for (int i = 0; i < 600; ++i) paragraph += "é";  // 1,200 octets on one line
    std::string text = "Grüße aus Berlin\n" + paragraph + "\n.\nDevice ID:abc";
    // Long enough for several encoded words, the first of them behind the field name.
    std::string subject = "Grüße ✓";
    // Twelve copies of the phrase in all, too long for one encoded word.
    for (int i = 0; i < 11; ++i) subject += " Grüße ✓";
    auto message = makeMessage(recorder, {peer.port()});
    message->setSubject(subject);
    message->setParts(platform::Value::array({platform::Value::dictionary(
        {{kSKPSMTPPartContentTypeKey, "text/plain; charset=UTF-8"},
         {kSKPSMTPPartContentTransferEncodingKey, "8bit"},
         {kSKPSMTPPartMessageKey, text}})}));
    ASSERT_TRUE(message->send());
    ASSERT_TRUE(waitForResult(*recorder));
    ASSERT_EQ(recorder->sent, 1) << (recorder->failures.empty() ? "" : recorder->failures[0].description());
    auto mail = peer.waitForMessage(1);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->subject, subject) << "as a mail reader decodes it";
    std::string header = withLF(mail->data);
    // Keeps the Subject field and its folded lines, up to the first boundary line, so each of them
    // is checked against 76 characters.
    header = header.substr(header.find("\nSubject: ") + 1);
    header = header.substr(0, header.find("\n--"));
    for (const std::string& line : platform::split(header, "\n")) EXPECT_LE(line.size(), 76u) << line;
    // The server reports the text part's charset in lower case.
    EXPECT_EQ(mail->textCharset, "utf-8");
    // The text, line ends aside, equals what was typed, so the 1,200-octet line was not broken up.
    EXPECT_TRUE(withLF(mail->text) == text) << "the text as the reader typed it";
}

TEST_F(SMTPClientAgainstAiosmtpd, EachReplyGetsItsOneResultAtOnce) {
    // The clock stands still: a result that waited for a watchdog would never come.
    struct Case {
        const char* name;
        testsupport::SMTPPeer::Options options;
        long code;  // 0: sent
        const char* description;
    };
    const Case cases[] = {
        {"451 to the data", {.dataReply = "451 4.3.0 Try again later"}, 451, "4.3.0 Try again later"},
        {"554 to the data", {.dataReply = "554 5.6.0 Not for us"}, 554, "5.6.0 Not for us"},
        {"251 to the recipient", {.rcptReply = "251 2.1.5 Will forward"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder = std::make_shared<Recorder>();
        testsupport::SMTPPeer peer(c.options);
        ASSERT_GT(peer.port(), 0) << peer.startError();
        auto message = makeMessage(recorder, {peer.port()});
        ASSERT_TRUE(message->send());
        ASSERT_TRUE(waitForResult(*recorder)) << "no result";
        // Runs the loop briefly after the first result, so a second result would arrive and
        // expectOneResult would catch it.
        platform::RunLoop::main().runUntil([] { return false; }, 0.05);
        ASSERT_NO_FATAL_FAILURE(expectOneResult(*recorder, c.code, c.description));
        // Only the case that ends in a sent message leaves one stored at the server.
        EXPECT_EQ(peer.messageCount(), c.code == 0 ? 1 : 0);
    }
}

TEST_F(SMTPClientAgainstAiosmtpd, AWrongPasswordIsReportedAs535) {
    testsupport::SMTPPeer peer;
    ASSERT_GT(peer.port(), 0) << peer.startError();
    auto message = makeMessage(recorder, {peer.port()});
    // The server refuses the login; the single failure carries SMTP code 535 and nothing is
    // stored.
    message->setPass("wrong");
    ASSERT_TRUE(message->send());
    ASSERT_TRUE(waitForResult(*recorder));
    ASSERT_EQ(recorder->failures.size(), 1u);
    EXPECT_EQ(recorder->failures[0].code, 535);
    EXPECT_EQ(peer.messageCount(), 0);
}

}  // namespace
}  // namespace smtptest
