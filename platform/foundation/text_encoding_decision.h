// Which encoding a page's or a feed's bytes are read in: the one place that decides it, so
// that a page and a feed with the same bytes and labels never read them apart. Labels are
// read by the web's table (web_encodings.h); whatever does not decode in the encoding
// decided becomes U+FFFD, and the label is never dropped for another encoding because of it.
//
// A page, as browsers read one:
//   1. a byte-order mark (UTF-8, UTF-16BE, UTF-16LE);
//   2. the reply's charset (the caller's encoding: "UTF-8" for a string);
//   3. the encoding the meta elements of the first 1,024 bytes name, by the HTML standard's
//      prescan (html_meta_charset.h), where UTF-16 means UTF-8 (the meta was read in single
//      bytes) and x-user-defined windows-1252;
//   4. zero bytes among the first four: ASCII in UTF-16, whose side tells the order;
//   5. UTF-8 where the bytes are valid UTF-8, else windows-1252.
// A feed, as feed readers read one:
//   1. a byte-order mark, or "<?xm" in UTF-16 or UTF-32 (EBCDIC: nothing, the feed is
//      unreadable);
//   2. the XML declaration's encoding (blanks before it passed over), where UTF-16 means
//      UTF-8 as for a page's meta; a name the web's table lacks ("CP949", "IBM855") is read
//      by the converter that knows it (named_encoding_converter.h) when the declaration
//      reads as itself in it: XML names its encoding reliably, and the web's table is a
//      browser's rule for pages. Else the reply's charset: the feed's own writer knows its
//      encoding better than a server's default does;
//   3. UTF-8 where the bytes are valid UTF-8, else windows-1252.
//   Feeds labelled UTF-8 in windows-1252 are the commonest mislabel of all: a feed said to
//   be UTF-8 (by its mark or label) none of whose characters beyond ASCII is valid UTF-8 is
//   read as windows-1252. One that holds valid UTF-8 characters is read as UTF-8, its few
//   broken bytes as U+FFFD.
//
// A script a page fetches: its byte-order mark, then its reply's charset.
//
//   auto decision = platform::pageTextEncoding(body, "ISO-8859-1");   // windows-1252
//   std::string text = platform::decodedText(body, decision);
//
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/web_encodings.h"

namespace platform {

struct TextEncodingDecision {
    WebEncoding encoding = WebEncoding::UTF8;
    std::size_t markBytes = 0;  // of the byte-order mark the text starts with, to pass over
    // Whether the bytes past the mark are valid UTF-8, when the decision looked (it does
    // whenever it decides UTF-8): a megabyte's look is not free.
    std::optional<bool> isValidUTF8;
    // A feed's declared encoding outside the web's table, which the text is read in instead
    // of `encoding`.
    std::string namedEncoding;

    bool isUTF8AsItCame() const {
        return namedEncoding.empty() && encoding == WebEncoding::UTF8 && isValidUTF8 == true;
    }
};

// `replyCharset`: the charset the reply (or caller) gave, or empty.
TextEncodingDecision pageTextEncoding(std::string_view bytes, std::string_view replyCharset);

// nullopt: the feed is in an encoding nothing here reads (EBCDIC).
std::optional<TextEncodingDecision> feedTextEncoding(std::string_view bytes, std::string_view replyCharset);

// A script a page fetches, as browsers read one: its byte-order mark, else its reply's
// charset by the web's labels. nullopt: neither, and the bytes are read as they came.
std::optional<TextEncodingDecision> scriptTextEncoding(std::string_view bytes, std::string_view replyCharset);

// The text past the mark, read in the encoding decided, as UTF-8.
std::string decodedText(std::string_view bytes, const TextEncodingDecision& decision);

}  // namespace platform
