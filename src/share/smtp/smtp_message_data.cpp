#include "src/share/smtp/smtp_message_data.h"

#include "platform/foundation/date_format.h"
#include "platform/foundation/string_encoding.h"

namespace {

// Each character ASCII lacks becomes "?".
std::string asciiOnly(const std::string& text) {
    auto bytes = platform::encodeString(text, platform::StringEncoding::ASCII, true);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

const std::string& textOf(const platform::Value& value) {
    static const std::string none;
    const std::string* text = value.stringIf();
    return text ? *text : none;
}

const platform::Array& partsOf(const platform::Value& parts) {
    static const platform::Array none;
    const platform::Array* list = parts.arrayIf();
    return list ? *list : none;
}

std::string separatorLine() { return std::string("--") + kSMTPMultipartBoundary + "\r\n"; }

}  // namespace

void appendDotStuffed(std::string& out, std::string_view text, bool& atLineStart) {
    out.reserve(out.size() + text.size() + text.size() / 64 + 16);
    std::size_t i = 0;
    while (i < text.size()) {
        if (atLineStart && text[i] == '.') out += '.';
        // Copy up to the next line end in one go.
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            out.append(text.substr(i));
            atLineStart = false;
            return;
        }
        out.append(text.substr(i, end - i));
        out += "\r\n";
        i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        atLineStart = true;
    }
}

std::string smtpMessageData(const SMTPMessageHeaders& headers, const platform::Value& parts, platform::Date date,
                            const std::string& uniqueID) {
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
    head += "Subject:" + headers.subject + "\r\n\r\n";
    head += separatorLine();

    std::size_t room = head.size() + 5;
    for (const auto& part : partsOf(parts)) room += textOf(part[kSKPSMTPPartMessageKey]).size() + 256;
    std::string data;
    data.reserve(room + room / 64);
    bool atLineStart = true;
    appendDotStuffed(data, asciiOnly(head), atLineStart);
    for (const auto& part : partsOf(parts)) {
        std::string partHead;
        if (part.contains(kSKPSMTPPartContentDispositionKey))
            partHead += "Content-Disposition: " + textOf(part[kSKPSMTPPartContentDispositionKey]) + "\r\n";
        partHead += "Content-Type: " + textOf(part[kSKPSMTPPartContentTypeKey]) + "\r\n";
        partHead += "Content-Transfer-Encoding: " + textOf(part[kSKPSMTPPartContentTransferEncodingKey]) + "\r\n\r\n";
        appendDotStuffed(data, partHead, atLineStart);
        appendDotStuffed(data, textOf(part[kSKPSMTPPartMessageKey]), atLineStart);
        appendDotStuffed(data, "\r\n" + separatorLine(), atLineStart);
    }
    data += "\r\n.\r\n";
    return data;
}
