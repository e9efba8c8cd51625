// A cheap look at markup before a parser builds anything from it: how many tags it starts
// and the most attributes any one tag holds. A parser that compares each attribute of a tag
// with all the earlier ones spends the square of that number, so one tag of 100,000
// attributes holds a thread for most of a minute; the scan lets the caller refuse such
// markup, or markup whose tags alone cannot fit its cap, before parsing it.
//
//   auto scan = platform::scanMarkupTags(body);
//   if (scan.mostAttributesInOneTag > platform::kMostAttributesInOneTag) refuse();
//   if (scan.tags * kBytesPerNode > room) refuse();
//
// One pass, linear in the text's length, no allocation. The counts err on the high side
// and never on the low one: whatever reading a forgiving HTML parser, a standard HTML
// tokenizer or an XML reader takes of quotes, unquoted values, comments, CDATA sections and
// stray characters, no tag it reads holds more attributes than the scan reports, because
// the scan follows every one of those readings at once and keeps the largest count. So a
// tag inside a comment, a CDATA section, a script or an attribute value counts as if it
// were markup (a parser that ends the section earlier than another would see it), and
// real markup never comes near the bound there either.
//
// Bytes are read as ASCII-compatible text (UTF-8, the ISO-8859 family); zero bytes are
// passed over, so UTF-16 and UTF-32 text of ASCII markup reads the same. Text that entities
// would expand into is not seen: a reader that substitutes entities bounds that itself.
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace platform {

// Far more attributes than any real page or feed puts on one tag (a few dozen at most,
// the most in inline graphics and data attributes), and few enough that a parser comparing
// each with all the earlier ones spends well under a millisecond on a tag (131,000
// comparisons); also high enough that text which only looks like a tag (a comparison such
// as "i<n" in an inline script, followed by hundreds of words before any '>') is not taken
// for a crowded one.
inline constexpr std::size_t kMostAttributesInOneTag = 512;

struct MarkupTagScan {
    // Places where a start tag begins ('<' and a name), wherever they stand.
    std::size_t tags = 0;
    // The most attributes read in one tag (start or end tag), by the reading that finds most.
    std::size_t mostAttributesInOneTag = 0;
};

MarkupTagScan scanMarkupTags(std::string_view markup);

// The same scan a stretch at a time, so that its caller can look at something between
// stretches (a page's account); the answers are those of scanMarkupTags over the whole
// text. The text must outlive the scanner.
//
//   platform::MarkupTagScanner scanner(markup);
//   while (!scanner.done() && goOn()) scanner.scanNext(kSliceBytes);
class MarkupTagScanner {
public:
    explicit MarkupTagScanner(std::string_view markup);
    ~MarkupTagScanner();
    MarkupTagScanner(const MarkupTagScanner&) = delete;
    MarkupTagScanner& operator=(const MarkupTagScanner&) = delete;

    // Reads on over the next `bytes` of the text, or to its end.
    void scanNext(std::size_t bytes);
    bool done() const;
    // What was read so far; the scan's answer once done.
    const MarkupTagScan& result() const;

private:
    struct Reading;
    std::unique_ptr<Reading> reading_;
};

// Whether some tag of `markup` may hold more than `most` attributes.
bool hasTagWithTooManyAttributes(std::string_view markup, std::size_t most = kMostAttributesInOneTag);

}  // namespace platform
