// The text an XML reader from outside is given, chosen so that every ASCII byte of it means
// that character to the reader: the checks made on the bytes before parsing
// (xml_input_limits.h) then see the tags the reader will see. Text in UTF-16 or UTF-32
// could otherwise hold a '>' byte inside a character of a name and end a tag early to the
// checks, and a declaration of UTF-7 or an EBCDIC code page could make the reader see tags
// the checks never saw.
//
// The encoding is the caller's when it knows one; else what the bytes say as an XML reader
// reads them: a byte-order mark, the first four bytes of "<?xm" in UTF-16, UTF-32 or
// EBCDIC, or the declaration's encoding. Text in an encoding that keeps ASCII as ASCII
// (ascii_keeping_encodings.h) is read as it came; any other is converted to UTF-8 and the
// reader is told to read UTF-8 and pass over the declaration; what cannot be converted is
// unreadable and refused. A declaration of plain "UTF-16" on text that starts in single
// bytes is passed over by the reader, which goes on reading those bytes, and so is read as
// it came.
//
//   auto text = platform::xmlReadableText(body, std::nullopt);
//   if (text.isUnreadable) refuse();
//   std::string_view bytes = text.bytes(body);   // and, if text.isConverted, read as UTF-8
//   auto start = platform::xmlEncodingStart(body);   // what the first bytes say, if anything
//
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/string_encoding.h"

namespace platform {

struct XMLReadableText {
    std::string converted;  // UTF-8 without a byte-order mark, when the text was converted
    bool isConverted = false;
    bool isUnreadable = false;

    std::string_view bytes(std::string_view original) const { return isConverted ? converted : original; }
};

// `known`: the encoding the caller reads the text in (its declaration then says nothing).
XMLReadableText xmlReadableText(std::string_view document, std::optional<StringEncoding> known);

// What an XML reader reads of the encoding from the first bytes: a byte-order mark, "<?xm"
// in UTF-16, UTF-32 or EBCDIC, else the declaration's encoding, if any.
struct XMLEncodingStart {
    // "UTF-8", "UTF-16BE", "UTF-16LE", "UTF-32BE" or "UTF-32LE" for a mark or the bytes of
    // "<?xm", else the declaration's name as written; empty when the bytes say nothing.
    std::string name;
    std::size_t markBytes = 0;  // of a byte-order mark to pass over
    bool isUnreadable = false;  // "<?xm" in EBCDIC, whose code page only the declaration names
    bool isDeclared = false;    // the name is the declaration's
};
XMLEncodingStart xmlEncodingStart(std::string_view document);

}  // namespace platform
