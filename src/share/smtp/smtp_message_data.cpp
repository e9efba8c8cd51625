/*
 * Builds the data the SMTP client sends after "354". The constructor writes the header block and
 * each part's MIME header into owned strings, and lists segments that point either at those
 * strings or straight at the shared part texts. appendNextPiece walks the segments with `segment_`
 * and `offset_`, dot-stuffing each stretch and carrying `atLineStart_` across calls, so a "." that
 * opens a line is doubled even when a piece ends just before it. The closing "\r\n.\r\n" is its
 * own unstuffed segment. smtpMessageData drains one source in a single call.
 */
#include "src/share/smtp/smtp_message_data.h"

#include <algorithm>

#include "platform/foundation/concatenated.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/strings.h"
#include "src/share/smtp/quoted_printable.h"
#include "src/share/smtp/smtp_header_lines.h"

namespace {

// Each character ASCII lacks becomes "?" (the subject comes encoded, so this touches
// only addresses).
std::string asciiOnly(const std::string& text) {
    auto bytes = platform::encodeString(text, platform::StringEncoding::ASCII, true);
    // When the conversion gives no bytes, the whole top header block becomes empty.
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string_view textOf(const platform::Value& value) {
    const platform::ValueString* text = value.stringIf();
    return text ? text->view() : std::string_view();
}

const platform::Array& partsOf(const platform::Value& parts) {
    static const platform::Array none;
    const platform::Array* list = parts.arrayIf();
    return list ? *list : none;
}

// A part announced as plain text with a line too long for SMTP goes quoted-printable
// instead: a server refuses the line, and a reader would see it cut.
bool mustBeQuoted(std::string_view encoding, std::string_view text) {
    // Only parts announced "7bit" or "8bit", in any letter case, are checked; "base64" or a
    // missing key (an empty view) gives false.
    std::string announced = platform::lowercase(std::string(encoding));
    if (announced != "7bit" && announced != "8bit") return false;
    std::size_t lineLength = 0;
    for (char c : text) {
        // CR and LF each reset the count, so a run of 999 bytes with no break returns true at its
        // 999th byte.
        lineLength = c == '\r' || c == '\n' ? 0 : lineLength + 1;
        if (lineLength > kMaxSMTPLineOctets) return true;
    }
    return false;
}

std::string separatorLine() { return std::string("--") + kSMTPMultipartBoundary + "\r\n"; }

}  // namespace

// A lone CR, a lone LF and a CR LF each become one CR LF. For example "a\n.b" with `atLineStart`
// false appends "a\r\n..b".
void appendDotStuffed(std::string& out, std::string_view text, bool& atLineStart) {
    out.reserve(out.size() + text.size() + text.size() / 64 + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        if (atLineStart && text[i] == '.') out += '.';
        // Copy up to the next line end in one go (a plain scan: lines are short, and
        // find_first_of asks its set about every byte).
        std::size_t end = i;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        if (end == text.size()) {
            out.append(text.substr(i));
            atLineStart = false;
            return;
        }
        out.append(text.substr(i, end - i));
        out += "\r\n";
        // A CR that is the last byte of `text` advances by one, and an LF opening the next call
        // would then make a second line end; appendNextPiece therefore never cuts between them.
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        atLineStart = true;
    }
}

SMTPMessageDataSource::SMTPMessageDataSource(const SMTPMessageHeaders& headers, platform::Value parts,
                                             platform::Date date, const std::string& uniqueID)
    : parts_(std::move(parts)) {
    platform::DateFormatter dateFormat("EEE, dd MMM yyyy HH:mm:ss Z", "en_US_POSIX",
                                       platform::DateFormatter::defaultTimeZone());
    std::string head = "Date: " + dateFormat.stringFromDate(date) + "\r\n";
    head += "Message-id: <" + uniqueID + "@" + headers.relayHost + ">\r\n";
    head += "From:" + headers.fromEmail + "\r\n";
    if (!headers.toEmail.empty()) head += "To:" + headers.toEmail + "\r\n";
    if (!headers.replyToEmail.empty()) head += "Reply-To:" + headers.replyToEmail + "\r\n";
    if (!headers.ccEmail.empty()) head += "Cc:" + headers.ccEmail + "\r\n";
    head += std::string("Content-Type: multipart/mixed; boundary=") + kSMTPMultipartBoundary + "\r\n";
    head += "Mime-Version: 1.0 (SKPSMTPMessage 1.0)\r\n";
    // subjectHeaderLines already ends in CR LF; this one adds the blank line that closes the top
    // header block before the first separator.
    head += subjectHeaderLines(headers.subject) + "\r\n";
    head += separatorLine();
    // Only the top header block goes through asciiOnly; part headers are folded but not converted.
    add(foldLongHeaderLines(asciiOnly(head)), true);

    for (const auto& part : partsOf(parts_)) {
        std::string_view text = textOf(part[kSKPSMTPPartMessageKey]);
        std::string_view encoding = textOf(part[kSKPSMTPPartContentTransferEncodingKey]);
        bool quoted = mustBeQuoted(encoding, text);
        std::string partHead;
        if (part.contains(kSKPSMTPPartContentDispositionKey))
            partHead += platform::concatenated("Content-Disposition: ", textOf(part[kSKPSMTPPartContentDispositionKey]), "\r\n");
        partHead += platform::concatenated("Content-Type: ", textOf(part[kSKPSMTPPartContentTypeKey]), "\r\n");
        partHead += platform::concatenated("Content-Transfer-Encoding: ", quoted ? "quoted-printable" : encoding, "\r\n\r\n");
        add(foldLongHeaderLines(partHead), true);
        if (quoted)
            add(encodeQuotedPrintable(text), true);
        else
            segments_.push_back({text, true});  // read where it lies: `parts_` shares it and nothing writes it
        // Each part is closed by CR LF and the separator, so a part text needs no line end of its
        // own.
        add("\r\n" + separatorLine(), true);
    }
    // Left unstuffed because, after the separator, its "." would start a line and be doubled.
    add("\r\n.\r\n", false);
}

void SMTPMessageDataSource::add(std::string text, bool dotStuffed) {
    texts_.push_back(std::move(text));
    // A deque keeps earlier strings in place on push_back, so the views already in `segments_`
    // stay valid.
    segments_.push_back({texts_.back(), dotStuffed});
}

void SMTPMessageDataSource::appendNextPiece(std::string& out, std::size_t pieceSize) {
    std::size_t taken = 0;
    // A `pieceSize` of 0 counts as 1, so each call moves forward.
    while (!finished() && taken < std::max<std::size_t>(pieceSize, 1)) {
        const Segment& segment = segments_[segment_];
        std::string_view rest = segment.text.substr(offset_);
        std::size_t n = std::min(rest.size(), std::max<std::size_t>(pieceSize, 1) - taken);
        // A CR LF cut in two would read as two line ends.
        if (n < rest.size() && n > 0 && rest[n - 1] == '\r' && rest[n] == '\n') ++n;
        if (segment.dotStuffed)
            appendDotStuffed(out, rest.substr(0, n), atLineStart_);
        else
            out.append(rest.substr(0, n));
        // `taken` counts source bytes, not stuffed output, so a piece may come out longer than
        // `pieceSize`.
        taken += n;
        offset_ += n;
        if (offset_ == segment.text.size()) {
            ++segment_;
            offset_ = 0;
        }
    }
}

std::string smtpMessageData(const SMTPMessageHeaders& headers, const platform::Value& parts, platform::Date date,
                            const std::string& uniqueID) {
    SMTPMessageDataSource source(headers, parts, date, uniqueID);
    std::string data;
    while (!source.finished()) source.appendNextPiece(data);
    return data;
}
