// How many distinct names an XML reader may have to remember while it reads a document.
//
// The XML reader this build uses keeps every name it reads (element and attribute names,
// namespace prefixes and URIs, processing instruction targets, entity names, the names and
// default values of declarations) in one dictionary per document, whose table stops growing
// at a few thousand buckets: past that every new name is looked for along chains that grow
// with the names before it, so a document's cost grows with the square of its distinct
// names, wherever they stand (measured: 400,000 new attribute names, four to an item, in
// 5 MB hold a thread for 3 to 8 s; as many new element names, prefixes, URIs or targets
// cost as much). The census lets the caller refuse such a document before it is parsed.
//
//   if (platform::xmlNameCensusCanPass(text.size(), kMostDistinctXMLNames) &&
//       platform::xmlNameCensus(text, kMostDistinctXMLNames) > kMostDistinctXMLNames) refuse();
//
// One pass, linear in the text's length; the set of names seen so far is the only memory.
// The count errs on the high side and never on the low one, whatever reading the reader
// takes of quotes and stray characters, so a part of it is not a name at all:
// - every name right after '<', "</", "<?" or '&', wherever it stands (in text, values,
//   comments and CDATA sections too: a reader that ends one earlier reads it), and after
//   '%' where a ';' follows it or once a declaration may have opened an internal subset
//   (elsewhere a '%' is text to the reader, the escapes of addresses);
// - in a tag (from '<' and a name to the '>' outside a value, or to the next '<', which
//   always ends a tag, or to an attribute without a quoted value, where the reader goes on
//   in text), every name outside its values, and the value of an xmlns attribute
//   (a namespace URI) or of xml:id (an ID, kept in a table that slows as the dictionary
//   does), or of any attribute once a declaration may have declared IDs;
// - in a declaration ("<!" and a letter, to the '>' or '[' outside its literals), every
//   run of name characters and references, inside its literals too (an entity's text is
//   read as markup where it is used, and character references there can spell names), and
//   every stretch between two like quotes (a default value is kept as a whole).
// A name with colons may be kept as its prefix, its local part and the whole, and a run
// with references may spell several names, so such names count more than once.
//
// Text and other attribute values are not counted: the reader keeps short ones in the same
// dictionary only when it builds a tree that shares it, which the trees here turn off.
// Bytes are read as ASCII-compatible text (xml_readable_text.h makes sure of that).
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// The distinct names counted in `text`, counting stopped soon after `stopPast`, so that a
// refused document costs the census no more than one at the bound (the answer is then
// larger than `stopPast`, and not exact).
std::size_t xmlNameCensus(std::string_view text, std::size_t stopPast);

// The same census without the names of tags (a tag's name and attributes, the values of
// xmlns and xml:id, and the end tags'): what a reader may keep without reporting an element,
// that is references ('&' and '%'), instruction targets and declarations, counted as above.
// A reader that watches what it keeps at each element it reports knows with this count how
// many names it may gain unseen (xml_input_limits.h: xmlInputRefusalWatchingNames).
std::size_t xmlNameCensusOutsideTags(std::string_view text, std::size_t stopPast);

// Whether text of `bytes` bytes can count more than `limit` at all. A byte adds at most 5 to
// the census: a colon 2 as a part of a name and 3 as a mark of a run in a declaration; a
// '&' or '%' 3 as a mark, and 1 each as the end of a tag's name and the start of the name
// after it; a '<' or a quote 1 for each of three strings it may end; any other byte at
// most 2. The end of the text ends 2 strings more. So a document below a fifth of the
// bound (10 KB for kMostDistinctXMLNames) needs no census.
constexpr bool xmlNameCensusCanPass(std::size_t bytes, std::size_t limit) { return bytes * 5 + 2 > limit; }

}  // namespace platform
