// The bytes a page's HTML parser reads and the encoding it is told, chosen so that every
// ASCII byte of them means that character to the parser. Checks made on the bytes before
// parsing (platform/foundation/markup_attribute_scan.h) then see the tags the parser will
// see: a page in UTF-7, UTF-16 or an EBCDIC code page, named by its caller, a byte-order
// mark or its own meta element, could otherwise spell '<' and '"' in bytes that are
// something else in ASCII, and the reverse.
//
// A page in an encoding that keeps ASCII as ASCII (UTF-8, the ISO-8859 and Windows code
// pages, Shift_JIS, EUC, GBK, Big5, ...) goes to the parser as it came, with the same
// encoding name (none lets the parser read its meta elements, as before); any other is
// converted to UTF-8 first and parsed as that. Bytes that do not convert are read as UTF-8
// (the parser's fallback for invalid bytes keeps ASCII as it is).
//
// Main thread only, as the pages that use it; no state.
#pragma once

#include <string>
#include <string_view>

namespace platform::html {

struct ParserInput {
    std::string converted;      // the UTF-8 text, when the page was converted
    bool isConverted = false;
    std::string encoding;       // the name to give the parser; empty for none
    bool ignoreDeclaredEncoding = false;  // whether the parser must not switch on a meta element

    std::string_view bytes(std::string_view original) const { return isConverted ? converted : original; }
};

// `encoding`: the IANA name the caller knows the bytes to be in, or empty.
ParserInput parserInputFor(std::string_view html, const std::string& encoding);

}  // namespace platform::html
