#include "platform/foundation/xml_input_limits.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/foundation/format.h"
#include "platform/foundation/markup_attribute_scan.h"
#include "platform/foundation/xml_name_census.h"

namespace platform {
namespace {

#if defined(__SSE2__)
// The bits set in each byte value: the build targets processors without a population count
// instruction, where std::popcount is a call.
constexpr std::array<std::uint8_t, 256> kBitsSet = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = std::uint8_t(std::popcount(b));
    return table;
}();
std::size_t bitsSetIn16(unsigned bits) { return std::size_t(kBitsSet[bits & 0xFF]) + kBitsSet[(bits >> 8) & 0xFF]; }
#endif

// Whether some stretch from a '<' to the next holds more '=' than a tag may have
// attributes (always, for text with zero bytes). The stretches are short in real documents
// (a '<' every few tens of bytes), so the '<' and '=' of sixteen bytes at a time are found
// together: a stretch that starts and ends within those sixteen cannot pass the bound, and
// only the one running across them is counted.
bool mayHoldACrowdedXMLTag(std::string_view text) {
    // An empty view may point nowhere, which memchr must never be given.
    if (text.empty()) return false;
    if (std::memchr(text.data(), 0, text.size())) return true;
    const char* end = text.data() + text.size();
    const char* at = static_cast<const char*>(std::memchr(text.data(), '<', text.size()));
    if (!at) return false;
    ++at;
    std::size_t equals = 0;  // in the stretch from the last '<'
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi8('<'), equal = _mm_set1_epi8('=');
    while (end - at >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        auto opens = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, open)));
        auto equalSigns = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, equal)));
        if (opens) {
            equals += bitsSetIn16(equalSigns & ((opens & -opens) - 1));
            if (equals > kMostAttributesInOneTag) return true;
            equalSigns >>= std::bit_width(opens);  // what follows the last '<' here
        }
        equals = (opens ? 0 : equals) + bitsSetIn16(equalSigns);
        at += 16;
    }
#endif
    for (; at < end; ++at) {
        if (*at == '<') {
            if (equals > kMostAttributesInOneTag) return true;
            equals = 0;
        }
        equals += *at == '=';
    }
    return equals > kMostAttributesInOneTag;
}

}  // namespace

bool xmlHasTagWithTooManyAttributes(std::string_view document) {
    return mayHoldACrowdedXMLTag(document) && hasTagWithTooManyAttributes(document, kMostAttributesInOneTag);
}

namespace {

XMLInputRefusal tooManyAttributes() {
    return XMLInputRefusal{kXMLTooManyAttributesError,
                           format("A tag holds more than %zu attributes", kMostAttributesInOneTag)};
}

}  // namespace

std::optional<XMLInputRefusal> xmlInputRefusal(std::string_view document) {
    if (xmlHasTagWithTooManyAttributes(document)) return tooManyAttributes();
    return xmlNamesRefusal(document);
}

std::optional<XMLInputRefusal> xmlNamesRefusal(std::string_view document) {
    if (!xmlNameCensusCanPass(document.size(), kMostDistinctXMLNames) ||
        xmlNameCensus(document, kMostDistinctXMLNames) <= kMostDistinctXMLNames)
        return std::nullopt;
    return XMLInputRefusal{kXMLTooManyNamesError,
                           format("The document holds more than %zu distinct names", kMostDistinctXMLNames)};
}

std::optional<XMLInputRefusal> xmlInputRefusalWatchingNames(std::string_view document, bool& namesCounted) {
    if (xmlHasTagWithTooManyAttributes(document)) return tooManyAttributes();
    namesCounted = !xmlNameCensusCanPass(document.size(), kMostDistinctXMLNames) ||
                   xmlNameCensusOutsideTags(document, kXMLNamesKeptBeforeCensus) > kXMLNamesKeptBeforeCensus;
    return namesCounted ? xmlNamesRefusal(document) : std::nullopt;
}

bool XMLNamespaceScope::elementStarts(std::size_t depth, std::size_t declarations) {
    if (depth > levels_) depth = levels_;  // a level not seen counts as none
    std::size_t outer = depth > 0 ? inScope_[depth - 1] : 0;
    if (depth == inScope_.size()) inScope_.push_back(0);
    inScope_[depth] = outer + declarations;
    levels_ = depth + 1;
    return inScope_[depth] <= kMostNamespacesInScope;
}

std::string XMLNamespaceScope::description() {
    return format("More than %zu namespace declarations in scope", kMostNamespacesInScope);
}

}  // namespace platform
