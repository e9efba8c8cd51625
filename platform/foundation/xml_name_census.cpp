#include "platform/foundation/xml_name_census.h"

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>
#include <unordered_set>

namespace platform {

namespace {

constexpr std::array<bool, 256> kNameBytes = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '-' || c == '_' || c == ':' || c >= 0x80;
    return table;
}();
bool isNameByte(unsigned char c) { return kNameBytes[c]; }
bool isAsciiLetterByte(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isXMLBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Whether two strings hold the same bytes; names are short, so most are compared a word at
// a time.
bool sameBytes(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    if (n >= 8 && n <= 16) {
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a.data(), 8);
        std::memcpy(&b0, b.data(), 8);
        std::memcpy(&a1, a.data() + n - 8, 8);
        std::memcpy(&b1, b.data() + n - 8, 8);
        return a0 == b0 && a1 == b1;
    }
    if (n >= 4 && n < 8) {
        std::uint32_t a0, a1, b0, b1;
        std::memcpy(&a0, a.data(), 4);
        std::memcpy(&b0, b.data(), 4);
        std::memcpy(&a1, a.data() + n - 4, 4);
        std::memcpy(&b1, b.data() + n - 4, 4);
        return a0 == b0 && a1 == b1;
    }
    return a == b;
}
// What a run in a declaration holds: names and the references that may spell them.
bool isDeclarationRunByte(unsigned char c) { return isNameByte(c) || c == '&' || c == '#' || c == ';' || c == '%'; }

// Where the reading of the tag being read stands.
enum class TagAt { None, Outside, Name, AfterName, BeforeValue, DoubleQuoted, SingleQuoted };

// The readings of a declaration: outside its literals, or inside one of either quote.
// Several may be open at once (a declaration inside another's literal); two in the same
// place go on alike, so a set of three is all there is to keep.
enum DeclarationAt : unsigned { kDeclarationOutside = 1, kDeclarationDoubleQuoted = 2, kDeclarationSingleQuoted = 4 };

constexpr std::size_t kNoPlace = std::string_view::npos;

class Census {
public:
    Census(std::string_view text, std::size_t stopPast, bool countsTags)
        : text_(text), stopPast_(stopPast), countsTags_(countsTags) {
        for (unsigned char c : std::string_view("<&%")) stops_[c] = valueStops_[0][c] = valueStops_[1][c] = true;
        valueStops_[0]['"'] = valueStops_[1]['\''] = true;
    }

    std::size_t run() {
        const std::size_t size = text_.size();
        for (std::size_t i = 0; i < size && count_ <= stopPast_; ++i) {
            // Outside declarations, the bytes that change nothing are passed over at once: text
            // up to the next '<', '&' or '%', the rest of a name in a tag, a value up to its
            // quote (or a '<', '&' or '%').
            if (declarations_ == 0) {
                if (!countsTags_) i = nextStopOutsideTags(i);
                else if (tag_ == TagAt::None) i = nextStop(i, '<');
                else if (tag_ == TagAt::DoubleQuoted) i = nextStop(i, '"');
                else if (tag_ == TagAt::SingleQuoted) i = nextStop(i, '\'');
                else if (tag_ == TagAt::Name)
                    while (i < size && isNameByte(byte(i))) ++i;
                if (i == size) break;
                if (countsTags_ && byte(i) == '<' && readsTagName(i)) continue;
            }
            unsigned char c = byte(i);
            if (declarations_) stepDeclarations(i, c);
            if (c == '<') {
                openAt(i);
                continue;
            }
            if (tag_ != TagAt::None) stepTag(i, c);
            if (c == '&') countNameAt(i + 1);
            // A parameter entity's name is read only in a document's internal subset, where one
            // without its ';' is read too; elsewhere a '%' is text (an escape in an address).
            if (c == '%') countNameAt(i + 1, !subsetSeen_);
        }
        // What the end of the text cuts short is read to there.
        endTagName(size);
        if (declarations_) stepDeclarations(size, ' ');
        return count_;
    }

private:
    unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }

    // The first place from `i` on that holds a '<', '&', '%' or `quote` (a '<' again in text),
    // or the end of the text.
    std::size_t nextStop(std::size_t i, char quote) const {
        const std::size_t size = text_.size();
#if defined(__SSE2__)
        const __m128i open = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), percent = _mm_set1_epi8('%'),
                      quotes = _mm_set1_epi8(quote);
        for (; size - i >= 16; i += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + i));
            __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, open), _mm_cmpeq_epi8(chunk, amp)),
                                         _mm_or_si128(_mm_cmpeq_epi8(chunk, percent), _mm_cmpeq_epi8(chunk, quotes)));
            if (int mask = _mm_movemask_epi8(stops)) return i + std::size_t(__builtin_ctz(unsigned(mask)));
        }
#endif
        const std::array<bool, 256>& stops = quote == '"' ? valueStops_[0] : quote == '\'' ? valueStops_[1] : stops_;
        while (i < size && !stops[byte(i)]) ++i;
        return i;
    }

    // Where tags are not read, a '<' changes nothing unless a '?' or a '!' follows it: the
    // first place from `i` on that holds a '&', a '%' or such a '<', or the end of the text.
    std::size_t nextStopOutsideTags(std::size_t i) const {
        const std::size_t size = text_.size();
#if defined(__SSE2__)
        const __m128i open = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&'), percent = _mm_set1_epi8('%'),
                      question = _mm_set1_epi8('?'), bang = _mm_set1_epi8('!');
        for (; size - i >= 17; i += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + i));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + i + 1));
            __m128i opens = _mm_and_si128(_mm_cmpeq_epi8(chunk, open),
                                          _mm_or_si128(_mm_cmpeq_epi8(next, question), _mm_cmpeq_epi8(next, bang)));
            __m128i stops = _mm_or_si128(opens, _mm_or_si128(_mm_cmpeq_epi8(chunk, amp), _mm_cmpeq_epi8(chunk, percent)));
            if (int mask = _mm_movemask_epi8(stops)) return i + std::size_t(__builtin_ctz(unsigned(mask)));
        }
#endif
        for (; i < size; ++i) {
            unsigned char c = byte(i);
            if (c == '&' || c == '%') return i;
            if (c == '<' && i + 1 < size && (byte(i + 1) == '?' || byte(i + 1) == '!')) return i;
        }
        return i;
    }

    // At a '<' outside declarations: a tag's name that follows it ("<name", "</name") is read
    // at once, as the steps below read it a byte at a time, and with it a '>' that ends it.
    // False, with nothing read, when no name follows.
    bool readsTagName(std::size_t& i) {
        const std::size_t size = text_.size();
        std::size_t from = i + 1;
        if (from < size && byte(from) == '/') ++from;
        if (from >= size || !isNameByte(byte(from))) return false;
        endTagName(i);
        std::size_t to = from + 1;
        while (to < size && isNameByte(byte(to))) ++to;
        if (to < size && byte(to) == '>') {
            countName(from, to);
            countsValue_ = false;
            elementName_ = false;
            tag_ = TagAt::None;
            i = to;
            return true;
        }
        // Anything else after the name takes the steps below.
        tag_ = TagAt::Name;
        nameStart_ = from;
        elementName_ = true;
        countsValue_ = false;
        i = to - 1;
        return true;
    }

    // Whether the text from `from` to `to` is a string not seen before (and from now on seen).
    bool isNew(std::size_t from, std::size_t to) {
        if (to <= from) return false;
        std::string_view name = text_.substr(from, to - from);
        // Real documents use a few tens of names over and over: most are found among the
        // ones seen lately, with no hashing.
        std::uint32_t key = std::uint32_t(name.size()) | std::uint32_t(byte(from)) << 8 |
                            std::uint32_t(byte(from + name.size() / 2)) << 16 | std::uint32_t(byte(to - 1)) << 24;
        std::size_t slot = ((key * 0x9E3779B1u) >> 24) & ~std::size_t(1);  // a pair of slots
        if (sameBytes(latest_[slot], name) || sameBytes(latest_[slot + 1], name)) return false;
        latest_[slot + 1] = latest_[slot];
        latest_[slot] = name;
        return seen_.insert(name).second;
    }

    void count(std::size_t from, std::size_t to, std::size_t weight) {
        if (isNew(from, to)) count_ += weight;
    }

    // A name with colons may be kept as its prefix, its local part and the whole.
    void countName(std::size_t from, std::size_t to) {
        if (!isNew(from, to)) return;
        std::size_t colons = 0;
        for (std::size_t i = from; i < to; ++i) colons += text_[i] == ':';
        count_ += 1 + 2 * colons;
    }

    void countNameAt(std::size_t from, bool onlyBeforeSemicolon = false) {
        std::size_t to = from;
        while (to < text_.size() && isNameByte(byte(to))) ++to;
        if (!onlyBeforeSemicolon || (to < text_.size() && text_[to] == ';')) countName(from, to);
    }

    // At a '<': it ends the tag being read (a value cannot hold one), and may open another
    // tag, a processing instruction or a declaration.
    void openAt(std::size_t i) {
        endTagName(i);
        tag_ = TagAt::None;
        elementName_ = true;
        std::size_t next = i + 1;
        if (next >= text_.size()) return;
        unsigned char c = byte(next);
        if (c == '/') {
            if (countsTags_) tag_ = TagAt::Outside;
        } else if (c == '?') {
            countNameAt(next + 1);
        } else if (c == '!') {
            if (next + 1 < text_.size() && isAsciiLetterByte(byte(next + 1))) enterDeclaration();
        } else if (isNameByte(c)) {
            if (countsTags_) tag_ = TagAt::Outside;
        }
    }

    // Ends the name being read in the tag, if any, at `i`.
    void endTagName(std::size_t i) {
        if (tag_ != TagAt::Name) return;
        countName(nameStart_, i);
        countsValue_ = idsDeclared_;
        if (!countsValue_ && text_[nameStart_] == 'x') {
            std::string_view name = text_.substr(nameStart_, i - nameStart_);
            countsValue_ = name == "xmlns" || name.starts_with("xmlns:") || name == "xml:id";
        }
    }

    void stepTag(std::size_t i, unsigned char c) {
        switch (tag_) {
            case TagAt::None: return;
            case TagAt::Name:
                if (isNameByte(c)) return;
                endTagName(i);
                if (elementName_) {
                    elementName_ = false;
                    break;  // attributes follow
                }
                tag_ = TagAt::AfterName;
                [[fallthrough]];
            case TagAt::AfterName:
                if (isXMLBlank(c)) return;
                if (c == '=') {
                    tag_ = TagAt::BeforeValue;
                    return;
                }
                // An attribute without a value: the reader ends the tag here and reads what
                // follows as text.
                tag_ = TagAt::None;
                return;
            case TagAt::BeforeValue:
                if (isXMLBlank(c)) return;
                if (c == '"' || c == '\'') {
                    tag_ = c == '"' ? TagAt::DoubleQuoted : TagAt::SingleQuoted;
                    valueStart_ = i + 1;
                    return;
                }
                tag_ = TagAt::None;  // an unquoted value, likewise
                return;
            case TagAt::DoubleQuoted:
            case TagAt::SingleQuoted:
                if (c != (tag_ == TagAt::DoubleQuoted ? '"' : '\'')) return;
                if (countsValue_) count(valueStart_, i, 1);
                countsValue_ = false;
                tag_ = TagAt::Outside;
                return;
            case TagAt::Outside: break;
        }
        // Outside a value: a name starts, or the tag ends.
        countsValue_ = false;
        if (c == '>') {
            tag_ = TagAt::None;
        } else if (isNameByte(c)) {
            tag_ = TagAt::Name;
            nameStart_ = i;
        } else {
            tag_ = TagAt::Outside;
        }
    }

    void enterDeclaration() {
        if (declarations_ == 0) {
            declarationRunStart_ = kNoPlace;
            lastQuote_ = {kNoPlace, kNoPlace};
        }
        declarations_ |= kDeclarationOutside;
    }

    void stepDeclarations(std::size_t i, unsigned char c) {
        // Every run of names and references, whatever the reading; a run with references
        // may spell several names, each with colons.
        if (isDeclarationRunByte(c)) {
            if (declarationRunStart_ == kNoPlace) declarationRunStart_ = i;
        } else if (declarationRunStart_ != kNoPlace) {
            std::size_t marks = 0;
            for (std::size_t k = declarationRunStart_; k < i; ++k)
                marks += text_[k] == '&' || text_[k] == '%' || text_[k] == ':';
            count(declarationRunStart_, i, 1 + 3 * marks);
            // ID, IDREF, IDREFS: from here on a value may be kept as an ID.
            idsDeclared_ = idsDeclared_ || text_.substr(declarationRunStart_, i - declarationRunStart_).starts_with("ID");
            declarationRunStart_ = kNoPlace;
        }
        if (c == '"' || c == '\'') {
            // Whatever reading takes it for a literal, the literal runs from a quote to the
            // next like it.
            std::size_t& last = lastQuote_[c == '"' ? 0 : 1];
            if (last != kNoPlace) count(last + 1, i, 1);
            last = i;
        }
        unsigned next = 0;
        if (declarations_ & kDeclarationOutside) {
            if (c == '"') next |= kDeclarationDoubleQuoted;
            else if (c == '\'') next |= kDeclarationSingleQuoted;
            else if (c != '>' && c != '[') next |= kDeclarationOutside;
            subsetSeen_ = subsetSeen_ || c == '[';
        }
        if (declarations_ & kDeclarationDoubleQuoted) next |= c == '"' ? kDeclarationOutside : kDeclarationDoubleQuoted;
        if (declarations_ & kDeclarationSingleQuoted) next |= c == '\'' ? kDeclarationOutside : kDeclarationSingleQuoted;
        declarations_ = next;
    }

    std::string_view text_;
    std::size_t stopPast_;
    bool countsTags_;  // else no tag is read: its names are the reader's to count
    std::array<bool, 256> stops_{};
    std::array<std::array<bool, 256>, 2> valueStops_{};  // in a double- and a single-quoted value
    std::unordered_set<std::string_view> seen_;
    std::array<std::string_view, 256> latest_{};  // strings seen, by their length and three of their bytes
    std::size_t count_ = 0;

    TagAt tag_ = TagAt::None;
    std::size_t nameStart_ = 0;
    std::size_t valueStart_ = 0;
    bool countsValue_ = false;  // the value of the attribute being read is counted
    bool idsDeclared_ = false;  // a declaration may have made attributes IDs
    bool elementName_ = false;  // the tag's first name is being read
    bool subsetSeen_ = false;   // a declaration may have opened an internal subset

    unsigned declarations_ = 0;
    std::size_t declarationRunStart_ = kNoPlace;
    std::array<std::size_t, 2> lastQuote_{kNoPlace, kNoPlace};
};

}  // namespace

std::size_t xmlNameCensus(std::string_view text, std::size_t stopPast) { return Census(text, stopPast, true).run(); }

std::size_t xmlNameCensusOutsideTags(std::string_view text, std::size_t stopPast) {
    return Census(text, stopPast, false).run();
}

}  // namespace platform
