// Reads HTML as libxml2 reads a whole text at once (htmlReadMemory with the page's options),
// looking now and then whether to go on, so that the work a long page, or a long fragment a
// script sets, costs is weighed while it is done: the look runs from the parser's own
// callbacks (each element, text run, comment) and, told no, stops the parser there.
//
//   auto read = html::readWhole(text, [&] { return !spent(); });
//   if (read.doc) ...;  // the caller's to free
//
// The tree is, by construction, the one libxml2 makes of the whole text: the parser holds
// all of it from the start, so no end of an input it was handed can fall inside a token
// (a reference in an attribute value, an end tag, a character). A read told to stop holds
// what was read before, closed as the end of the text would close it.
//
// Between two looks lies one token at most beside a few dozen callbacks: a token's cost is
// linear in its length (a value or comment of megabytes is read in one go), except a tag's
// attributes, which the parser compares each with all the earlier ones. So the caller
// refuses markup with a tag past kMostAttributesInOneTag attributes before reading it
// (html_tree.h: markupRefusal; platform/foundation/markup_attribute_scan.h).
//
// The text is read as UTF-8 (html_parser_input.h makes any page so), and the parser
// switches to no encoding a meta element of it names. Any thread; the tree is the caller's
// thread's until it hands it on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct _xmlDoc;

namespace platform::html {

// How much of a text a look before parsing (markupRefusal) reads between two looks at
// whether to go on: a few milliseconds of its work.
inline constexpr std::size_t kScanSliceBytes = std::size_t(64) << 10;

struct WholeRead {
    _xmlDoc* doc = nullptr;  // null for empty text
    bool stopped = false;    // told to stop before the end
};

// The refusal of a tag past kMostAttributesInOneTag attributes.
std::string crowdedTagRefusal();

// The libxml2 options every page and fragment is read with: forgiving, quiet, no network,
// and no switch to an encoding the text names.
int pageParseOptions();

// `goOn`, when given, is asked every few dozen of the parser's callbacks; once it answers
// no, the read ends there.
WholeRead readWhole(std::string_view utf8, const std::function<bool()>& goOn = {});

}  // namespace platform::html
