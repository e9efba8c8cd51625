// The text a page's HTML parser reads: always valid UTF-8, whatever the page came in, with
// the encoding decided here before parsing, so that the parser never switches encoding in
// the middle of a page (it is told UTF-8 and to ignore the page's own declarations). Checks
// made on the bytes before and while parsing (platform/foundation/markup_attribute_scan.h)
// then see the tags the parser sees: a page in UTF-7, UTF-16 or an EBCDIC code page could
// otherwise spell '<' and '"' in bytes that are something else in ASCII, and a declaration
// the parser reads differently from a check (a character reference in a meta element's
// charset) could switch it to such an encoding after the check.
//
// The encoding is the one browsers take (text_encoding_decision.h): a byte-order mark, the
// caller's (the reply's charset; "UTF-8" for a string), the page's meta element, UTF-8
// where the bytes are valid UTF-8, else windows-1252. A page in any other encoding than
// UTF-8 is converted; bytes that are not valid in the chosen encoding become U+FFFD.
//
// Main thread only, as the pages that use it; no state.
#pragma once

#include <string>
#include <string_view>

namespace platform::html {

struct ParserInput {
    std::string converted;   // the UTF-8 text, when the page was converted
    bool isConverted = false;
    std::size_t markBytes = 0;  // of a UTF-8 byte-order mark the text starts with, otherwise

    std::string_view bytes(std::string_view original) const {
        return isConverted ? std::string_view(converted) : original.substr(markBytes);
    }
};

// `encoding`: the label of the encoding the caller knows the bytes to be in, or empty.
ParserInput parserInputFor(std::string_view html, const std::string& encoding);

}  // namespace platform::html
