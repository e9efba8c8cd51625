// The data of one e-mail as the SMTP client sends it after the server's "354": the
// header block, each MIME part behind the separator line, and the terminating ".".
//
// Lines go out with CR LF ends and dot-stuffed (a line starting with "." gets a second
// one), so no text of a part can end the data early and have the rest read as commands.
// The header block is ASCII ("?" for what is not); part texts are sent as UTF-8. Every
// part, the last one included, ends with the plain separator line (no closing "--").
//
// Thread-safe: no state.
#pragma once

#include <string>

#include "platform/foundation/date.h"
#include "platform/foundation/value.h"

inline constexpr const char* kSKPSMTPPartContentDispositionKey = "kSKPSMTPPartContentDispositionKey";
inline constexpr const char* kSKPSMTPPartContentTypeKey = "kSKPSMTPPartContentTypeKey";
inline constexpr const char* kSKPSMTPPartMessageKey = "kSKPSMTPPartMessageKey";
inline constexpr const char* kSKPSMTPPartContentTransferEncodingKey = "kSKPSMTPPartContentTransferEncodingKey";

inline constexpr const char* kSMTPMultipartBoundary = "SKPSMTPMessage--Separator--Delimiter";

struct SMTPMessageHeaders {
    std::string fromEmail;
    std::string toEmail;
    std::string replyToEmail;  // each of these three is written only when not empty
    std::string ccEmail;
    std::string subject;
    std::string relayHost;     // the Message-id's domain
};

// Header block and parts as they go on the wire, "\r\n.\r\n" included. `date` is written
// in the Date header; `uniqueID` (a UUID without hyphens) makes the Message-id. `parts`
// is an array of part dictionaries (keys above).
std::string smtpMessageData(const SMTPMessageHeaders& headers, const platform::Value& parts, platform::Date date,
                            const std::string& uniqueID);

// Appends `text` to `out` with CR LF line ends and dot-stuffed; `atLineStart` says whether
// `out` ends a line, and is kept up to date.
void appendDotStuffed(std::string& out, std::string_view text, bool& atLineStart);
