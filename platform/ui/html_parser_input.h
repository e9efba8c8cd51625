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
// A conversion is a read's work like its parse: it runs where the read runs (a long page's
// on its own thread, html_page_reading.h; a fragment a script sets within the script's
// budget), a slice at a time, asking `goOn` between slices. Slices end where the decoder
// starts afresh (any byte of a single-byte encoding, a character's start in UTF-8 and
// UTF-16, an ASCII byte below '0' in the multi-byte code pages, whose characters never
// hold one), so the text is the one a whole conversion gives; a stateful encoding
// (ISO-2022-JP) is converted whole.
//
// Any thread; no state.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/web_encodings.h"

namespace platform::html {

struct ParserInput {
    std::string converted;   // the UTF-8 text, when the page was converted
    bool isConverted = false;
    std::size_t markBytes = 0;  // of a UTF-8 byte-order mark the text starts with, otherwise
    bool stopped = false;       // told to stop while converting: there is no text

    std::string_view bytes(std::string_view original) const {
        if (stopped) return {};
        return isConverted ? std::string_view(converted) : original.substr(markBytes);
    }
};

// How much of a text a conversion converts between two looks at whether to go on: a few
// milliseconds of its work.
inline constexpr std::size_t kConversionSliceBytes = std::size_t(64) << 10;

// `encoding`: the label of the encoding the caller knows the bytes to be in, or empty.
// `goOn`, when given, is asked between slices of a conversion; once it answers no, the
// input is `stopped`.
ParserInput parserInputFor(std::string_view html, const std::string& encoding, const std::function<bool()>& goOn = {});

// `bytes` (past any mark) read in `encoding` as UTF-8, exactly as decodedText reads them whole,
// in slices of about `sliceBytes`; nullopt once `goOn` answered no.
std::optional<std::string> decodedInSlices(std::string_view bytes, WebEncoding encoding,
                                           const std::function<bool()>& goOn,
                                           std::size_t sliceBytes = kConversionSliceBytes);

}  // namespace platform::html
