/*
 * Tests how an SMTP DATA payload is built from header fields and a list of MIME part dictionaries,
 * along with the helpers that build it: quoted-printable encoding, subject encoded words, header
 * folding, dot-stuffing and splitting recipient lists. There are two ways to build the payload.
 * smtpMessageData returns the whole text at once. SMTPMessageDataSource hands it out in pieces,
 * each capped by a size argument, until finished() turns true, and the tests require both to give
 * identical bytes. The local helpers withCRLF and wireLines model what a server reads back, so
 * encoded output can be checked by decoding it. Expected strings are exact wire bytes, CR LF line
 * ends included.
 */
#include "src/share/smtp/smtp_message_data.h"

#include <gtest/gtest.h>

#include "platform/foundation/strings.h"
#include "src/share/smtp/base64_additions.h"
#include "src/share/smtp/quoted_printable.h"
#include "src/share/smtp/skpsmtp_message.h"
#include "src/share/smtp/smtp_header_lines.h"
#include "tests/support/temp_home.h"

namespace {

// Builds one part dictionary from its content type, transfer encoding and text. The disposition
// key is set only when one is given, which is why only the attachment in the first test gets a
// Content-Disposition line.
platform::Value part(std::string type, std::string encoding, std::string text, std::optional<std::string> disposition = {}) {
    auto p = platform::Value::dictionary({{kSKPSMTPPartContentTypeKey, type},
                                          {kSKPSMTPPartContentTransferEncodingKey, encoding},
                                          {kSKPSMTPPartMessageKey, text}});
    if (disposition) p.set(kSKPSMTPPartContentDispositionKey, *disposition);
    return p;
}

using SMTPMessageData = platform::testing::TempHomeTest;

TEST_F(SMTPMessageData, HeadersThenEachPartBehindTheSeparatorThenTheEnd) {
    // The empty third field yields no header line, while the fourth appears as Cc. The subject's
    // non-ASCII character forces it into a base64 encoded word.
    SMTPMessageHeaders headers{"desk@example.com", "tips@example.com", "", "boss@example.com", "Tip ☕", "mail.example.com"};
    auto parts = platform::Value::array({part("text/plain", "8bit", "Hello"),
                                         part("image/jpeg", "base64", "AAAA\r\n", std::string("attachment"))});
    // The date and the id string are passed in, so the Date and Message-id lines are fixed and the
    // whole output can be compared byte for byte.
    std::string data = smtpMessageData(headers, parts, platform::Date{1767225600}, "0123456789ABCDEF");
    // Every part gets CR LF after its text, so "AAAA\r\n" ends up followed by a blank line. The
    // final boundary carries no closing "--", and the data ends with the lone-dot terminator.
    EXPECT_EQ(data,
              "Date: Thu, 01 Jan 2026 00:00:00 +0000\r\n"
              "Message-id: <0123456789ABCDEF@mail.example.com>\r\n"
              "From:desk@example.com\r\n"
              "To:tips@example.com\r\n"
              "Cc:boss@example.com\r\n"
              "Content-Type: multipart/mixed; boundary=SKPSMTPMessage--Separator--Delimiter\r\n"
              "Mime-Version: 1.0 (SKPSMTPMessage 1.0)\r\n"
              "Subject: =?UTF-8?B?VGlwIOKYlQ==?=\r\n"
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
    // 1 << 20 is 1,048,576 bytes, far more than this message, so one call drains the source, as
    // the ASSERT_TRUE on finished() then confirms.
    oneGo.appendNextPiece(whole, 1 << 20);
    ASSERT_TRUE(oneGo.finished());
    // Traced: each line-leading dot gains one more ("." to "..", ".." to "..."), the lone CR after
    // b and the lone LF after c each become CR LF, and ".end" is followed by an added CR LF.
    EXPECT_NE(whole.find("\r\n..a\r\n..\r\nb\r\nc\r\n...\r\n\r\n..end\r\n"), std::string::npos) << whole;
    EXPECT_TRUE(whole.ends_with("\r\n.\r\n"));

    // Sizes 1, 2, 3, 5 and 7 make cuts fall between the two bytes of a CR LF and between a line
    // start and its dot. 64 covers larger pieces.
    for (std::size_t pieceSize : {1, 2, 3, 5, 7, 64}) {
        SMTPMessageDataSource source(headers, parts, platform::Date{1767225600}, "ID");
        std::string joined;
        int pieces = 0;
        while (!source.finished()) {
            std::size_t before = joined.size();
            source.appendNextPiece(joined, pieceSize);
            // Each call must add at least one byte, or this loop could spin forever.
            EXPECT_GT(joined.size(), before) << "every piece brings data";
            ++pieces;
        }
        EXPECT_EQ(joined, whole) << pieceSize;
        EXPECT_GT(pieces, 1);
    }
}

// The text with every line end (CR LF, CR, LF) written CR LF, as the data carries it.
std::string withCRLF(const std::string& text) {
    // CR LF is folded to LF before lone CRs, so a CR LF pair is not counted as two line ends.
    // Example: "a\r\n\rb" becomes "a\n\rb", then "a\n\nb", then "a\r\n\r\nb".
    std::string lf = platform::replaceOccurrences(platform::replaceOccurrences(text, "\r\n", "\n"), "\r", "\n");
    return platform::replaceOccurrences(lf, "\n", "\r\n");
}

// The lines of the data as the server reads them: CR LF ended, a doubled leading dot single.
std::vector<std::string> wireLines(const std::string& data) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < data.size();) {
        // When no CR LF remains, find returns npos and min clamps it to the size, so the last
        // fragment runs to the end. start then jumps past the two-byte terminator.
        std::size_t end = std::min(data.find("\r\n", start), data.size());
        std::string line = data.substr(start, end - start);
        // Only one dot is removed, matching the single dot that stuffing adds.
        lines.push_back(line.starts_with("..") ? line.substr(1) : line);
        start = end + 2;
    }
    return lines;
}

// A text part with a line over SMTP's length limit is re-encoded as quoted-printable, whether it
// was declared 8bit or 7BIT. A base64 part is sent as declared.
TEST_F(SMTPMessageData, APlainTextPartWithALineOverSMTPsLimitGoesQuotedPrintable) {
    SMTPMessageHeaders headers{"desk@example.com", "tips@example.com", "", "", "Tip", "mail.example.com"};
    std::string paragraph;
    // Each é is two UTF-8 octets.
    for (int i = 0; i < 600; ++i) paragraph += "é";  // 1,200 octets on one line
    struct Case {
        std::string encoding;
        std::string text;
        std::string announced;
    };
    // The 7BIT case also holds an "=", a space before CR and a dot after a lone CR. Both lines in
    // the third case are exactly 998 bytes, which is still within the limit, so that part stays
    // 8bit.
    const Case cases[] = {
        {"8bit", paragraph + "\nDevice ID:x", "quoted-printable"},
        {"7BIT", "= " + std::string(999, 'a') + " \r.", "quoted-printable"},
        {"8bit", std::string(998, 'b') + "\n" + std::string(998, 'c'), "8bit"},
        {"base64", std::string(1200, 'Q'), "base64"},  // already encoded as announced: left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding + " " + std::to_string(c.text.size()));
        std::string data = smtpMessageData(headers, platform::Value::array({part("text/plain; charset=UTF-8", c.encoding, c.text)}),
                                           platform::Date{1767225600}, "ID");
        std::string marker = "Content-Transfer-Encoding: " + c.announced + "\r\n\r\n";
        std::size_t body = data.find(marker);
        ASSERT_NE(body, std::string::npos) << data;
        body += marker.size();
        // The body runs from the blank line after the encoding header to the CR LF that begins the
        // closing boundary line.
        std::string sent = data.substr(body, data.rfind("\r\n--SKPSMTPMessage") - body);
        if (c.announced != "quoted-printable") {
            // The sent body has CR LF line ends, so it is turned back into LF before comparing
            // with the text.
            EXPECT_EQ(platform::replaceOccurrences(sent, "\r\n", "\n"), c.text);
            continue;
        }
        for (const std::string& line : wireLines(sent)) EXPECT_LE(line.size(), 76u) << line;
        // Doubled dots are undone first, because the quoted-printable decoder must see the text as
        // the mail holds it, not as stuffed for the wire.
        std::string unstuffed = platform::replaceOccurrences(sent, "\r\n..", "\r\n.");
        EXPECT_EQ(decodeQuotedPrintable(unstuffed), withCRLF(c.text));
    }
}

TEST(SMTPQuotedPrintable, EncodesWhatIsNotPlainAndBreaksLongLinesSoftly) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // Traced: "=" itself is escaped as =3D. A space or tab before a line end or the end of text is
    // escaped. A soft break keeps each line at 75 characters plus "=". An escape that would pass
    // 76 moves whole to the next line. 76 plain characters fit with no break, but 77 break after
    // 75.
    const Case cases[] = {
        {"a=b", "a=3Db"},
        {"end \nnext\t", "end=20\r\nnext=09"},
        {"é\r\n\rx", "=C3=A9\r\n\r\nx"},
        {std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
        {std::string(74, 'x') + "é", std::string(74, 'x') + "=\r\n=C3=A9"},
        {std::string(76, 'x'), std::string(76, 'x')},
        {std::string(77, 'x'), std::string(75, 'x') + "=\r\nxx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeQuotedPrintable(c.text), c.encoded) << c.text;
        // Decoding gives CR LF for every line end, so the original is compared through withCRLF.
        EXPECT_EQ(decodeQuotedPrintable(c.encoded), withCRLF(c.text));
    }
}

TEST(SMTPHeaderLines, ASubjectASCIICannotCarryGoesAsEncodedWords) {
    struct Case {
        std::string subject;
        std::string lines;
    };
    std::string longRun(1200, 'z');
    // Plain ASCII is kept with no space after the colon. Non-ASCII text and an embedded CR LF both
    // go into an encoded word, so the CR LF inside never ends the header line.
    const Case cases[] = {
        {"Corvalo Message", "Subject:Corvalo Message\r\n"},
        {"Grüße ✓", "Subject: =?UTF-8?B?R3LDvMOfZSDinJM=?=\r\n"},
        {"Hi\r\nBcc: all@example.com", "Subject: =?UTF-8?B?SGkNCkJjYzogYWxsQGV4YW1wbGUuY29t?=\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(subjectHeaderLines(c.subject), c.lines) << c.subject;

    // Long ones: one word per line, no line over 76 characters (the first with the field
    // name), no character split.
    std::string greek;
    for (int i = 0; i < 40; ++i) greek += "αβ✓";
    for (const std::string& subject : {greek, longRun}) {
        std::string lines = subjectHeaderLines(subject);
        ASSERT_TRUE(lines.starts_with("Subject: ") && lines.ends_with("\r\n"));
        std::string decoded;
        // The final CR LF is cut off first so no empty last line appears. Trimming then removes
        // each continuation line's leading blank.
        for (std::string line : wireLines(lines.substr(0, lines.size() - 2))) {
            ASSERT_LE(line.size(), 76u) << line;
            if (line.starts_with("Subject: ")) line = line.substr(9);
            line = platform::trimWhitespaceAndNewlines(line);
            ASSERT_TRUE(line.starts_with("=?UTF-8?B?") && line.ends_with("?="));
            // The 10-character "=?UTF-8?B?" prefix and the 2-character "?=" suffix are cut away,
            // leaving the base64 text.
            platform::Data bytes = decodeBase64ForString(line.substr(10, line.size() - 12));
            std::string word(bytes.begin(), bytes.end());
            // Each word is decoded on its own, so valid UTF-8 here proves no multi-byte character
            // was split between words.
            EXPECT_TRUE(platform::isValidUTF8(word)) << "a word holds whole characters";
            decoded += word;
        }
        EXPECT_EQ(decoded, subject);
    }
}

TEST(SMTPHeaderLines, LinesOverTheLimitFoldBeforeABlank) {
    std::string value;
    // Each parameter adds 22 to 24 characters, so the first line reaches about 2,800, well past
    // 998.
    for (int i = 0; i < 120; ++i) value += "; name" + std::to_string(i) + "=\"value-of-ten\"";
    std::string block = "Content-Type: text/plain" + value + "\r\nContent-Transfer-Encoding: 8bit\r\n";
    std::string folded = foldLongHeaderLines(block);
    std::vector<std::string> lines = wireLines(folded);
    ASSERT_GT(lines.size(), 3u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 998u);
        // The first line is the field's start and the last is the next field, so only the lines
        // between them are continuations.
        bool continuation = i > 0 && i + 1 < lines.size();  // the last line is the next header
        if (continuation) {
            EXPECT_EQ(lines[i][0], ' ') << "a continuation starts with its blank";
        }
    }
    // Removing each CR LF that comes before a blank restores the block exactly, so folding only
    // inserts CR LF ahead of an existing blank.
    EXPECT_EQ(platform::replaceOccurrences(folded, "\r\n ", " "), block) << "unfolding gives the header back";
    EXPECT_EQ(foldLongHeaderLines("Short: one\r\n"), "Short: one\r\n");
}

TEST(SMTPDotStuffing, LineEndsBecomeCRLFAndLeadingDotsAreDoubled) {
    struct Case {
        const char* text;
        const char* sent;
    };
    // Only dots at a line start are doubled; dots inside a line are untouched. Lone CRs and LFs
    // become CR LF, and non-ASCII bytes pass through.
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
        // atLineStart goes in by reference, so the line-start state carries from one call to the
        // next.
        bool atLineStart = true;
        appendDotStuffed(out, c.text, atLineStart);
        EXPECT_EQ(out, c.sent) << c.text;
    }
    // false tells the call that the text so far ended mid-line, so the dot of ".y" is not doubled.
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
