// The data of one e-mail as the SMTP client sends it after the server's "354": the
// header block, each MIME part behind the separator line, and the terminating ".".
//
// Lines go out with CR LF ends and dot-stuffed (a line starting with "." gets a second
// one), so no text of a part can end the data early and have the rest read as commands.
// No line is longer than SMTP allows (998 octets): header lines fold at a blank, and a
// part announced as "7bit" or "8bit" with a longer line goes quoted-printable, its header
// saying so. The header block is ASCII: the subject as it is when ASCII can carry it, as
// encoded-words otherwise (smtp_header_lines.h); "?" stands for what other headers hold
// beyond ASCII. Part texts are sent as UTF-8. Every part, the last one included, ends
// with the plain separator line (no closing "--").
//
// SMTPMessageDataSource makes the data piece by piece, as the socket takes it: a photo
// message of several megabytes is never built whole on the thread that sends it, so the
// run loop serves its other sources between pieces.
//
//   SMTPMessageDataSource source(headers, parts, platform::Date::now(), uniqueID);
//   std::string piece;
//   while (!source.finished()) { piece.clear(); source.appendNextPiece(piece); write(piece); }
//
// Not thread-safe; one message per object. smtpMessageData and appendDotStuffed have no state.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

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

class SMTPMessageDataSource {
public:
    // About how much of the message text one piece takes.
    static constexpr std::size_t kPieceSize = 256 * 1024;

    // `date` is written in the Date header; `uniqueID` (a UUID without hyphens) makes the
    // Message-id. `parts` is an array of part dictionaries (keys above); the source keeps
    // a share of it, so the caller may change or drop its own.
    SMTPMessageDataSource(const SMTPMessageHeaders& headers, platform::Value parts, platform::Date date,
                          const std::string& uniqueID);
    SMTPMessageDataSource(const SMTPMessageDataSource&) = delete;
    SMTPMessageDataSource& operator=(const SMTPMessageDataSource&) = delete;

    // Appends the next stretch of the data to `out`, as it goes on the wire: about
    // `pieceSize` bytes of text, never cut inside a CR LF; the last piece ends "\r\n.\r\n".
    void appendNextPiece(std::string& out, std::size_t pieceSize = kPieceSize);
    bool finished() const { return segment_ == segments_.size(); }

private:
    struct Segment {
        std::string_view text;
        bool dotStuffed;
    };
    void add(std::string text, bool dotStuffed);

    platform::Value parts_;           // owns the part texts that segments point into
    std::deque<std::string> texts_;   // owns the other texts (a deque never moves them)
    std::vector<Segment> segments_;
    std::size_t segment_ = 0;         // the segment being sent, and how far
    std::size_t offset_ = 0;
    bool atLineStart_ = true;
};

// The whole data at once, "\r\n.\r\n" included (tests, and peers that send it otherwise).
std::string smtpMessageData(const SMTPMessageHeaders& headers, const platform::Value& parts, platform::Date date,
                            const std::string& uniqueID);

// Appends `text` to `out` with CR LF line ends and dot-stuffed; `atLineStart` says whether
// `out` ends a line, and is kept up to date.
void appendDotStuffed(std::string& out, std::string_view text, bool& atLineStart);
