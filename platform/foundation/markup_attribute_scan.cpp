#include "platform/foundation/markup_attribute_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace platform {

// Not in an anonymous namespace: MarkupTagScanner holds a Scanner.
namespace markup_tag_scan_internal {

// Where each way of reading the markup stands. The scan follows every reading at once; two
// that stand in the same place go on alike, so they merge, keeping the larger count. That
// keeps the work per byte bounded by the number of places, whatever the markup.
enum Reading : unsigned {
    kText,
    // The standard reading: a name runs to a blank or '>', a value is quoted or runs to a
    // blank. An XML reader accepts a part of what it accepts.
    kTagName,
    kBeforeAttribute,
    kAttributeName,
    kAfterAttributeName,
    kBeforeValue,
    kDoubleQuoted,
    kSingleQuoted,
    kUnquoted,
    // The forgiving reading of the HTML parser the build uses: a name is ASCII letters,
    // digits and ":-_." and at most 100 bytes (a longer run reads as several names); any
    // other character up to a blank or '>' is skipped, quotes included; an end tag is
    // skipped to its first '>'.
    kLooseTagName,
    kLooseBetween,
    kLooseAttributeName,
    kLooseAfterAttributeName,
    kLooseBeforeValue,
    kLooseDoubleQuoted,
    kLooseSingleQuoted,
    kLooseUnquoted,
    kLooseJunk,
    kLooseEndTag,
    kReadings
};

constexpr std::size_t kLooseNameBytes = 100;

bool isMarkupBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// What may follow '<' to open a tag, in any of the readings.
bool opensTag(unsigned char c) { return isAsciiLetter(c) || c == '_' || c == ':' || c == '.' || c >= 0x80; }
bool startsLooseName(unsigned char c) { return isAsciiLetter(c) || c == '_' || c == ':' || c == '.'; }
bool isLooseNameByte(unsigned char c) { return startsLooseName(c) || (c >= '0' && c <= '9') || c == '-'; }

struct Place {
    std::size_t attributes = 0;  // in the tag being read
    std::size_t nameBytes = 0;   // of the loose name being read
};

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Reads the text on to `limit` (or its end); a later call goes on from there, so the
    // answers are those of one call over the whole text.
    void runTo(std::size_t limit) {
        limit = std::min(limit, text_.size());
        for (std::size_t& i = next_; i < limit; ++i) {
            if (active_ == bit(kText)) {
                const void* open = std::memchr(text_.data() + i, '<', text_.size() - i);
                if (!open) {
                    i = text_.size();
                    return;
                }
                i = std::size_t(static_cast<const char*>(open) - text_.data());
                if (i >= limit) return;
            }
            auto c = static_cast<unsigned char>(text_[i]);
            if (c == 0) continue;  // UTF-16 and UTF-32 of ASCII read as ASCII
            // What was being filled becomes what is read; the other buffer's stale places
            // are overwritten on entry (enter looks at active_), so nothing is cleared.
            std::uint32_t current = active_;
            const Places& places = buffers_[filling_];
            filling_ ^= 1;
            active_ = 0;
            bool opens = c == '<' && openTag(i);
            for (std::uint32_t left = current; left; left &= left - 1) {
                auto r = Reading(std::countr_zero(left));
                // Text that opens a tag is that tag in every reading, not text any more.
                if (r == kText && opens) continue;
                step(r, places[r], c);
            }
        }
    }

    bool done() const { return next_ >= text_.size(); }
    std::size_t position() const { return next_; }
    const MarkupTagScan& result() const { return result_; }

private:
    static std::uint32_t bit(Reading r) { return std::uint32_t(1) << r; }

    unsigned char nextByte(std::size_t& i) const {
        while (++i < text_.size())
            if (text_[i] != 0) return static_cast<unsigned char>(text_[i]);
        return 0;
    }

    // At a '<': whether a start or end tag opens here (in some reading), and if so, each
    // reading of it begins, wherever the other readings stand: a parser that ended the
    // quote, comment or section around this point earlier than another reads a tag here.
    bool openTag(std::size_t i) {
        unsigned char c = nextByte(i);
        if (opensTag(c)) {
            ++result_.tags;
            enter(kTagName, {});
            enter(kLooseTagName, {});
            return true;
        }
        if (c == '/' && opensTag(nextByte(i))) {
            enter(kTagName, {});
            enter(kLooseEndTag, {});
            return true;
        }
        return false;
    }

    void enter(Reading r, Place p) {
        Place& next = buffers_[filling_][r];
        if (active_ & bit(r)) {
            next.attributes = std::max(next.attributes, p.attributes);
            next.nameBytes = std::max(next.nameBytes, p.nameBytes);
        } else {
            next = p;
            active_ |= bit(r);
        }
    }

    void startAttribute(Reading r, const Place& p) {
        std::size_t attributes = p.attributes + 1;
        result_.mostAttributesInOneTag = std::max(result_.mostAttributesInOneTag, attributes);
        enter(r, {attributes, 1});
    }

    void stay(Reading r, const Place& p) { enter(r, p); }

    // Reads `c` in reading `r`; a reading that hands the byte on to the next place loops.
    void step(Reading r, const Place& p, unsigned char c) {
        for (;;) switch (r) {
            case kText: return stay(r, p);

            case kTagName:
                if (isMarkupBlank(c)) return enter(kBeforeAttribute, p);
                if (c == '>') return enter(kText, {});
                return stay(r, p);
            case kBeforeAttribute:
                if (isMarkupBlank(c) || c == '/') return stay(r, p);
                if (c == '>') return enter(kText, {});
                return startAttribute(kAttributeName, p);
            case kAttributeName:
                if (isMarkupBlank(c)) return enter(kAfterAttributeName, p);
                if (c == '=') return enter(kBeforeValue, p);
                if (c == '>') return enter(kText, {});
                return stay(r, p);
            case kAfterAttributeName:
                if (isMarkupBlank(c)) return stay(r, p);
                if (c == '=') return enter(kBeforeValue, p);
                r = kBeforeAttribute;
                continue;
            case kBeforeValue:
                if (isMarkupBlank(c)) return stay(r, p);
                if (c == '"') return enter(kDoubleQuoted, p);
                if (c == '\'') return enter(kSingleQuoted, p);
                if (c == '>') return enter(kText, {});
                return enter(kUnquoted, p);
            case kDoubleQuoted: return c == '"' ? enter(kBeforeAttribute, p) : stay(r, p);
            case kSingleQuoted: return c == '\'' ? enter(kBeforeAttribute, p) : stay(r, p);
            case kUnquoted:
                if (isMarkupBlank(c)) return enter(kBeforeAttribute, p);
                if (c == '>') return enter(kText, {});
                return stay(r, p);

            case kLooseTagName:
                if (isLooseNameByte(c) && p.nameBytes < kLooseNameBytes) return enter(r, {p.attributes, p.nameBytes + 1});
                r = kLooseBetween;
                continue;
            case kLooseBetween:
                if (isMarkupBlank(c)) return stay(r, p);
                if (c == '>') return enter(kText, {});
                if (startsLooseName(c)) return startAttribute(kLooseAttributeName, p);
                return enter(kLooseJunk, p);
            case kLooseAttributeName:
                if (isLooseNameByte(c)) {
                    if (p.nameBytes < kLooseNameBytes) return enter(r, {p.attributes, p.nameBytes + 1});
                    r = kLooseBetween;  // the name is full: what follows is the next one
                    continue;
                }
                r = kLooseAfterAttributeName;
                continue;
            case kLooseAfterAttributeName:
                if (isMarkupBlank(c)) return stay(r, p);
                if (c == '=') return enter(kLooseBeforeValue, p);
                r = kLooseBetween;
                continue;
            case kLooseBeforeValue:
                if (isMarkupBlank(c)) return stay(r, p);
                if (c == '"') return enter(kLooseDoubleQuoted, p);
                if (c == '\'') return enter(kLooseSingleQuoted, p);
                r = kLooseUnquoted;
                continue;
            case kLooseDoubleQuoted: return c == '"' ? enter(kLooseBetween, p) : stay(r, p);
            case kLooseSingleQuoted: return c == '\'' ? enter(kLooseBetween, p) : stay(r, p);
            case kLooseUnquoted:
            case kLooseJunk:
                if (isMarkupBlank(c)) return enter(kLooseBetween, p);
                if (c == '>') return enter(kText, {});
                return stay(r, p);
            case kLooseEndTag: return c == '>' ? enter(kText, {}) : stay(r, p);

            case kReadings: return;
        }
    }

    std::string_view text_;
    using Places = std::array<Place, kReadings>;
    // Two buffers of places, read and filled in turn byte by byte: copying or clearing
    // every reading's place per byte cost more than libxml2's whole parse.
    std::array<Places, 2> buffers_{};
    unsigned filling_ = 0;
    std::uint32_t active_ = bit(kText);
    std::size_t next_ = 0;  // the next byte to read
    MarkupTagScan result_;
};

}  // namespace markup_tag_scan_internal

struct MarkupTagScanner::Reading : markup_tag_scan_internal::Scanner {
    using Scanner::Scanner;
};

MarkupTagScanner::MarkupTagScanner(std::string_view markup) : reading_(std::make_unique<Reading>(markup)) {}
MarkupTagScanner::~MarkupTagScanner() = default;

void MarkupTagScanner::scanNext(std::size_t bytes) {
    std::size_t at = reading_->position();
    reading_->runTo(bytes > SIZE_MAX - at ? SIZE_MAX : at + bytes);
}

bool MarkupTagScanner::done() const { return reading_->done(); }

const MarkupTagScan& MarkupTagScanner::result() const { return reading_->result(); }

MarkupTagScan scanMarkupTags(std::string_view markup) {
    markup_tag_scan_internal::Scanner scanner(markup);
    scanner.runTo(markup.size());
    return scanner.result();
}

bool hasTagWithTooManyAttributes(std::string_view markup, std::size_t most) {
    return scanMarkupTags(markup).mostAttributesInOneTag > most;
}

}  // namespace platform
