// Fuzzes the message data the SMTP client writes for a subject and a text part of any
// content: no line on the wire is longer than SMTP allows (998 octets), the data ends
// only at its final ".", no line of an encoded subject is longer than mail readers take
// (76 characters), and the subject and the text decode back to what was given.
//
// The first byte picks the text part's announced encoding and the piece size; the input
// up to the first NUL is the subject, the rest the part's text.
//   cmake --preset fuzz && cmake --build --preset fuzz --target smtp_message_data_fuzz
//   build/fuzz/fuzz/share/smtp_message_data_fuzz -max_total_time=60
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/share/smtp/base64_additions.h"
#include "src/share/smtp/quoted_printable.h"
#include "src/share/smtp/smtp_header_lines.h"
#include "src/share/smtp/smtp_message_data.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// The text with every line end (CR LF, CR, LF) written CR LF, as the data carries it.
std::string withCRLF(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The data's lines as the server reads them: the doubled dot of a line taken back.
std::string unstuffed(std::string_view data) {
    std::string out;
    bool atLineStart = true;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (atLineStart && data[i] == '.') ++i;
        if (i == data.size()) break;
        out += data[i];
        atLineStart = data[i] == '\n';
    }
    return out;
}

// The subject the Subject header's lines give back.
std::string decodedSubject(std::string_view lines) {
    if (!lines.starts_with("Subject: =?UTF-8?B?")) {
        std::string subject;  // unfolded: each fold put a CR LF before a blank
        for (std::size_t i = 8; i < lines.size(); ++i)
            if (lines.substr(i, 2) == "\r\n")
                ++i;
            else
                subject += lines[i];
        return subject;
    }
    std::string subject;
    std::size_t at = 0;
    while ((at = lines.find("=?UTF-8?B?", at)) != std::string_view::npos) {
        std::size_t end = lines.find("?=", at + 10);
        check(end != std::string_view::npos);
        platform::Data bytes = decodeBase64ForString(lines.substr(at + 10, end - at - 10));
        subject.append(bytes.begin(), bytes.end());
        at = end + 2;
    }
    return subject;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    std::uint8_t control = bytes[0];
    std::string_view input(reinterpret_cast<const char*>(bytes + 1), size - 1);
    std::size_t nul = input.find('\0');
    std::string subject(input.substr(0, nul));
    std::string text(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));
    if (subject.empty()) subject = "Corvalo Message";
    // Short inputs still reach the long-line cases: a run of the control byte's length.
    if (control & 0x80) text += std::string(std::size_t(control & 0x3F) * 32, text.empty() ? 'x' : text.back());
    const char* encoding = control & 0x40 ? "7bit" : "8bit";

    SMTPMessageHeaders headers{"desk@example.com", "tips@example.com", "", "", subject, "mail.example.com"};
    auto parts = platform::Value::array({platform::Value::dictionary({{kSKPSMTPPartContentTypeKey, "text/plain; charset=UTF-8"},
                                                                      {kSKPSMTPPartContentTransferEncodingKey, encoding},
                                                                      {kSKPSMTPPartMessageKey, text}})});
    SMTPMessageDataSource source(headers, parts, platform::Date{1767225600}, "0123456789ABCDEF");
    std::string data;
    std::size_t pieceSize = 1 + (control & 0x3F) * 97;
    while (!source.finished()) source.appendNextPiece(data, pieceSize);

    // One end, at the end; no line over the limit.
    check(data.ends_with("\r\n.\r\n") && data.find("\r\n.\r\n") == data.size() - 5);
    std::string received = unstuffed(std::string_view(data).substr(0, data.size() - 3));
    for (std::size_t start = 0; start < received.size();) {
        std::size_t end = received.find("\r\n", start);
        check(end != std::string::npos && end - start <= kMaxSMTPLineOctets);
        start = end + 2;
    }

    // The subject: the header's lines up to the next header.
    std::size_t subjectAt = received.find("\r\nSubject:") + 2;
    std::size_t subjectEnd = received.find("\r\n\r\n", subjectAt);
    check(subjectAt != 1 && subjectEnd != std::string::npos);
    std::string subjectLines = received.substr(subjectAt, subjectEnd - subjectAt);
    check(decodedSubject(subjectLines) == subject);
    if (subjectLines.starts_with("Subject: =?UTF-8?B?")) {
        for (std::size_t start = 0; start < subjectLines.size();) {
            std::size_t end = std::min(subjectLines.find("\r\n", start), subjectLines.size());
            check(end - start <= 76);
            start = end + 2;
        }
    }

    // The text: after the part's header, up to the closing separator.
    std::size_t body = received.find("\r\n\r\n", subjectEnd + 4);
    check(body != std::string::npos);
    body += 4;
    std::string trailer = std::string("\r\n--") + kSMTPMultipartBoundary + "\r\n\r\n";
    check(received.size() >= body + trailer.size() && received.ends_with(trailer));
    std::string sent = received.substr(body, received.size() - trailer.size() - body);
    std::string partHead = received.substr(subjectEnd, body - subjectEnd);
    bool quoted = partHead.find("Content-Transfer-Encoding: quoted-printable\r\n") != std::string::npos;
    check((quoted ? decodeQuotedPrintable(sent) : sent) == withCRLF(text));
    return 0;
}
