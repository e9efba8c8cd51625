#include "src/share/smtp/smtp_message_data.h"

#include <gtest/gtest.h>

#include "src/share/smtp/skpsmtp_message.h"
#include "tests/support/temp_home.h"

namespace {

platform::Value part(std::string type, std::string encoding, std::string text, std::optional<std::string> disposition = {}) {
    auto p = platform::Value::dictionary({{kSKPSMTPPartContentTypeKey, type},
                                          {kSKPSMTPPartContentTransferEncodingKey, encoding},
                                          {kSKPSMTPPartMessageKey, text}});
    if (disposition) p.set(kSKPSMTPPartContentDispositionKey, *disposition);
    return p;
}

using SMTPMessageData = platform::testing::TempHomeTest;

TEST_F(SMTPMessageData, HeadersThenEachPartBehindTheSeparatorThenTheEnd) {
    SMTPMessageHeaders headers{"desk@example.com", "tips@example.com", "", "boss@example.com", "Tip ☕", "mail.example.com"};
    auto parts = platform::Value::array({part("text/plain", "8bit", "Hello"),
                                         part("image/jpeg", "base64", "AAAA\r\n", std::string("attachment"))});
    std::string data = smtpMessageData(headers, parts, platform::Date{1767225600}, "0123456789ABCDEF");
    EXPECT_EQ(data,
              "Date: Thu, 01 Jan 2026 00:00:00 +0000\r\n"
              "Message-id: <0123456789ABCDEF@mail.example.com>\r\n"
              "From:desk@example.com\r\n"
              "To:tips@example.com\r\n"
              "Cc:boss@example.com\r\n"
              "Content-Type: multipart/mixed; boundary=SKPSMTPMessage--Separator--Delimiter\r\n"
              "Mime-Version: 1.0 (SKPSMTPMessage 1.0)\r\n"
              "Subject:Tip ?\r\n"
              "\r\n"
              "--SKPSMTPMessage--Separator--Delimiter\r\n"
              "Content-Type: text/plain\r\n"
              "Content-Transfer-Encoding: 8bit\r\n"
              "\r\n"
              "Hello\r\n"
              "--SKPSMTPMessage--Separator--Delimiter\r\n"
              "Content-Disposition: attachment\r\n"
              "Content-Type: image/jpeg\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "\r\n"
              "AAAA\r\n"
              "\r\n"
              "--SKPSMTPMessage--Separator--Delimiter\r\n"
              "\r\n.\r\n");
}

TEST_F(SMTPMessageData, PiecesOfAnySizeMakeTheSameDataAsAWholeBuild) {
    SMTPMessageHeaders headers{"desk@example.com", "tips@example.com", "", "", "Tip", "mail.example.com"};
    // Dots at line starts, CR LF pairs, lone CRs and LFs: every cut between pieces lands
    // next to one of them for some piece size.
    auto parts = platform::Value::array({part("text/plain", "8bit", ".a\r\n.\r\nb\rc\n..\r\n\r\n.end"),
                                         part("image/jpeg", "base64", "QUJD\r\n.QUJD\r\nQQ==\r\n")});
    std::string whole;
    SMTPMessageDataSource oneGo(headers, parts, platform::Date{1767225600}, "ID");
    oneGo.appendNextPiece(whole, 1 << 20);
    ASSERT_TRUE(oneGo.finished());
    EXPECT_NE(whole.find("\r\n..a\r\n..\r\nb\r\nc\r\n...\r\n\r\n..end\r\n"), std::string::npos) << whole;
    EXPECT_TRUE(whole.ends_with("\r\n.\r\n"));

    for (std::size_t pieceSize : {1, 2, 3, 5, 7, 64}) {
        SMTPMessageDataSource source(headers, parts, platform::Date{1767225600}, "ID");
        std::string joined;
        int pieces = 0;
        while (!source.finished()) {
            std::size_t before = joined.size();
            source.appendNextPiece(joined, pieceSize);
            EXPECT_GT(joined.size(), before) << "every piece brings data";
            ++pieces;
        }
        EXPECT_EQ(joined, whole) << pieceSize;
        EXPECT_GT(pieces, 1);
    }
}

TEST(SMTPDotStuffing, LineEndsBecomeCRLFAndLeadingDotsAreDoubled) {
    struct Case {
        const char* text;
        const char* sent;
    };
    const Case cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\rb\r\n", "a\r\nb\r\n"},
        {".", ".."},
        {"hi\n.\nQUIT\n", "hi\r\n..\r\nQUIT\r\n"},      // a lone "." cannot end the data
        {"x\r\n.\r\nMAIL FROM:<a@b>", "x\r\n..\r\nMAIL FROM:<a@b>"},
        {"a.b\n..c", "a.b\r\n...c"},
        {"ça va\n", "ça va\r\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        bool atLineStart = true;
        appendDotStuffed(out, c.text, atLineStart);
        EXPECT_EQ(out, c.sent) << c.text;
    }
    std::string out = "x";  // a line already begun: its dot is not at a line start
    bool atLineStart = false;
    appendDotStuffed(out, ".y", atLineStart);
    EXPECT_EQ(out, "x.y");
}

TEST(SMTPRecipients, EachAddressIsOneRcptLine) {
    struct Case {
        const char* addresses;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a@example.com", {"RCPT TO:<a@example.com>\r\n"}},
        {"a@example.com, b@example.com", {"RCPT TO:<a@example.com>\r\n", "RCPT TO:<b@example.com>\r\n"}},
        {" Ann <a@example.com> ;b@example.com;", {"RCPT TO:Ann <a@example.com>\r\n", "RCPT TO:<b@example.com>\r\n"}},
        {" , ;", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SKPSMTPMessage::formatAddresses(c.addresses), c.lines) << c.addresses;
}

}  // namespace
