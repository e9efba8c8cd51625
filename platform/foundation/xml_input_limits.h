// The bounds every reader of XML from outside keeps (the event-driven XMLParser, the
// document model that feeds are read into), and the error codes of a document refused for
// them.
//
// Entity substitution. A few bytes of declarations can name an entity whose text is large
// and refer to it thousands of times, directly or through other entities. The bound is on
// what substitution makes over the whole document, not on one entity, so no arrangement of
// references gets past it. Real documents substitute little (a handful of character
// entities declared for HTML names, a few bytes per use), so the bound is a megabyte, or
// the document's own size if that is larger: even a large feed that spells every other
// character through an entity reads, and substitution never costs more than reading the
// document again.
//
// Attributes. libxml2 compares each attribute of a tag with all the earlier ones, so one
// tag of 100,000 attributes holds a thread for most of a minute. A document that
// hasTagWithTooManyAttributes (markup_attribute_scan.h) is refused before it is parsed.
// That scan follows every reading of markup at once and costs a third of libxml2's own
// parse, so XML first takes a look that costs a few percent: libxml2's XML reading ends a
// tag's attributes at the next '<' (one cannot stand in a value) and gives each an '=', so
// a document in which no stretch from one '<' to the next holds more '=' than the bound
// cannot hold a crowded tag. Text with zero bytes (UTF-16 and UTF-32, whose code units
// may hold those bytes) always takes the full scan.
//
// Distinct names. The reader keeps every name of a document in a dictionary whose lookups
// slow with the names before them, so a document of many distinct names costs the square of
// their number, whatever tags carry them (xml_name_census.h). A document whose census passes
// kMostDistinctXMLNames is refused before it is parsed.
//
//   if (auto refusal = platform::xmlInputRefusal(text)) fail(refusal->code, refusal->description);
//
// Namespace declarations in scope. Each prefixed name is looked for among the declarations
// in scope, innermost first, by the reader and again by the tree it builds, so a document
// that keeps many in scope (levels that each declare hundreds of prefixes) and goes on
// using a prefix declared outside them costs their number for every such name: 2.4 MB of
// 250 levels of 500 declarations around 40,000 such elements hold the document model for
// 65 s and the event parser for 5 s, with few distinct names. What is in scope depends on
// how the reader nests the elements, which a scan of the bytes cannot tell, so each reader
// counts them as it reads (XMLNamespaceScope) and stops past kMostNamespacesInScope.
//
// Thread-safe: no state (an XMLNamespaceScope belongs to one read).
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::size_t kXMLEntitySubstitutionFloorBytes = std::size_t(1) << 20;

// The substitution a document of `documentBytes` may make, in bytes of entity text.
inline std::size_t xmlEntitySubstitutionLimit(std::size_t documentBytes) {
    return std::max(kXMLEntitySubstitutionFloorBytes, documentBytes);
}

// A document refused for its entity substitution: the platform's code for an entity
// reference loop, which is what the refusal stands in for.
inline constexpr long kXMLEntitySubstitutionError = 89;
// A document refused for a tag of too many attributes: a code of ours, beside the event
// parser's own "delegate aborted" (512).
inline constexpr long kXMLTooManyAttributesError = 513;

// Far more distinct names than real documents hold (a feed has tens of element and
// attribute names, a few namespaces, a few hundred entity names where it declares HTML's;
// the census counts a name with a prefix up to three times), and few enough that the
// reader's dictionary never slows much. Measured in the optimised build on a busy machine,
// new attribute names, four to a tag: the document model reads 50,000 in 0.2 s, 100,000 in
// 0.8 s, 400,000 in 7.5 s; the event parser and the streaming reader 0.05, 0.15 and 3 s
// (element names, URIs alike). The census refuses 400,000 (7 MB) in 0.06 s.
inline constexpr std::size_t kMostDistinctXMLNames = 50000;

// A document refused for its distinct names: a code of ours, beside the one for a crowded
// tag.
inline constexpr long kXMLTooManyNamesError = 514;

// More than twice the declarations the most crowded real feeds keep in scope (a podcast
// feed with every extension declares about 25 on its root), and few enough that looking
// through them for each prefixed name costs little: 2.4 million such names under 63
// declarations take the event parser 0.2 s and the streaming reader 0.3 s more than under one
// (the document model's own cost for them hides it).
inline constexpr std::size_t kMostNamespacesInScope = 64;

// A document whose reading stopped for the declarations in scope: a code of ours.
inline constexpr long kXMLTooManyNamespacesError = 515;

// The namespace declarations in scope while a document is read, as its elements start.
//
//   XMLNamespaceScope scope;
//   if (!scope.elementStarts(depth, declarations)) stop(XMLNamespaceScope::description());
class XMLNamespaceScope {
public:
    // An element starts at `depth` (the root at 0) with `declarations` of its own. False
    // when that puts more than kMostNamespacesInScope in scope.
    bool elementStarts(std::size_t depth, std::size_t declarations);
    static std::string description();

private:
    // The declarations in scope at each depth of the open elements: the first `levels_`
    // entries (the rest are left from deeper elements that ended, so that the common step
    // of a child element reuses its place).
    std::vector<std::size_t> inScope_;
    std::size_t levels_ = 0;
};

// A document refused for an encoding that the checks above cannot read and that cannot be
// converted to one they can (xml_readable_text.h): the platform's code for an unsupported
// encoding.
inline constexpr long kXMLUnreadableEncodingError = 32;

// Whether the document holds a tag of more than kMostAttributesInOneTag attributes.
bool xmlHasTagWithTooManyAttributes(std::string_view document);

struct XMLInputRefusal {
    long code;  // kXMLTooManyAttributesError or kXMLTooManyNamesError
    std::string description;
};

// Why a reader refuses `document` (text as xml_readable_text.h gives it) before parsing it:
// a crowded tag or too many distinct names; nullopt when it may be parsed.
std::optional<XMLInputRefusal> xmlInputRefusal(std::string_view document);

// The census's refusal of `document` for its distinct names, if it refuses it.
std::optional<XMLInputRefusal> xmlNamesRefusal(std::string_view document);

// A reader that watches the names it keeps as it reads (the document model: libxml2's
// dictionary and tables of IDs, at each element it reports) takes the census only once it
// keeps more than this: far more than real documents hold (tens of names, a few hundred with
// HTML's entities declared), few enough that reading them costs nothing of note. Real
// documents never pay for the census then, and a document of many names is refused soon
// after its first few thousand.
inline constexpr std::size_t kXMLNamesKeptBeforeCensus = 2000;

// xmlInputRefusal for such a reader. Between two elements it reports, a reader may keep names
// no report shows: those of references, instruction targets and declarations
// (xmlNameCensusOutsideTags), of one tag, and of the end tags in between. So the census is
// taken now when the names outside tags pass kXMLNamesKeptBeforeCensus (or when it is free:
// a document too small to pass the bound), and `namesCounted` says whether it was; if not,
// the reader takes it (xmlNamesRefusal) once it keeps more than kXMLNamesKeptBeforeCensus.
std::optional<XMLInputRefusal> xmlInputRefusalWatchingNames(std::string_view document, bool& namesCounted);

}  // namespace platform
