// Parses HTML a slice at a time, asking between slices whether to go on, so that the work
// a long page (or a long fragment a script sets) costs is weighed while it is done and not
// only once it ends: a page's account (page_account.h) or a script's budget stops it within
// a slice of where it ran out. The parser's time per byte is not bounded by anything the
// pre-scan sees (this build's parser slows as a document's distinct names grow, about with
// their square), so the look between slices is what bounds the parse.
//
//   xmlDocPtr doc = html::parseInSlices(bytes, "UTF-8", options, [&] { return !spent(); });
//
// The tree of a parse that was told to stop holds what was read before, closed as the end
// of the text would close it. Slices change nothing else: the tree is the one a parse of
// the whole text at once makes. Main thread only, as the trees it makes.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

struct _xmlDoc;

namespace platform::html {

// Small enough that one slice of the costliest markup this parser reads takes a few tens
// of milliseconds, large enough that the looks between slices cost nothing beside the parse.
inline constexpr std::size_t kParseSliceBytes = std::size_t(64) << 10;

// `encoding`: the name to read the bytes in, or null to let them (or their meta elements)
// say. `goOn` is asked before every slice after the first; null goes on to the end.
// Returns null when no document could be made.
_xmlDoc* parseInSlices(std::string_view bytes, const char* encoding, int options,
                       const std::function<bool()>& goOn, std::size_t sliceBytes = kParseSliceBytes);

}  // namespace platform::html
