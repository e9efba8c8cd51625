// Parses HTML a slice at a time, looking between slices whether to go on, so that the work
// a long page (or a long fragment a script sets) costs is weighed while it is done and not
// only once it ends: a page's account (page_account.h) or a script's budget stops it within
// a slice of where it ran out. The parser's time per byte is not bounded by anything the
// pre-scan sees (this build's parser slows as a document's distinct names grow, about with
// their square), so the look between slices is what bounds the parse.
//
//   auto parsed = html::parseInSlices(text, [&] { return !spent(); });
//   if (parsed.refusal) ...;  // else parsed.doc, the caller's to free
//
// The parser reads the text as it reads a file, asking for the next bytes as it needs
// them: each ask is answered in full, after the look, so where slices end never changes
// the tree, which is the one a parse of the whole text at once makes (libxml2's own read
// of it, with the same options). The tree of a parse that was told to stop holds what was
// read before, closed as the end of the text would close it.
//
// The text is read as UTF-8 (html_parser_input.h makes any page so), and the parser
// switches to no encoding a meta element of it names. The parser compares each attribute
// of a tag with all the earlier ones and offers no look between them, so every byte it is
// handed is scanned first (markup_attribute_scan.h): a tag past kMostAttributesInOneTag
// attributes stops the parse before the parser sees it, with a refusal and no tree.
//
// Main thread only, as the trees it makes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct _xmlDoc;

namespace platform::html {

// Small enough that one slice of the costliest markup this parser reads takes a few tens
// of milliseconds, large enough that the looks between slices cost nothing beside the parse.
// A slice is never less than what the parser asks for at once (a few kilobytes).
inline constexpr std::size_t kParseSliceBytes = std::size_t(64) << 10;

struct SlicedParse {
    _xmlDoc* doc = nullptr;              // null with a refusal, and for empty text
    std::optional<std::string> refusal;  // why the parse was stopped before its text was read
};

// The refusal of a tag past kMostAttributesInOneTag attributes, here and before parsing.
std::string crowdedTagRefusal();

// The libxml2 options every page and fragment is read with: forgiving, quiet, no network,
// and no switch to an encoding the text names.
int pageParseOptions();

// `goOn` is asked before every slice after the first; null goes on to the end.
SlicedParse parseInSlices(std::string_view utf8, const std::function<bool()>& goOn,
                          std::size_t sliceBytes = kParseSliceBytes);

}  // namespace platform::html
