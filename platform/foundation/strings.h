// String helpers: the platform's string operations on UTF-8 std::string.
//
// Text is UTF-8 everywhere, but the phone platform measures strings in UTF-16 units:
// lengths, indexes and ranges (`Range{location, length}`, "no match" = `{NotFound, 0}`)
// count UTF-16 code units, so an emoji is two units long. The helpers below take and
// return such ranges, and convert between UTF-16 indexes and UTF-8 byte offsets.
// Bytes that are not valid UTF-8 read as U+FFFD, one unit each.
//
//   Range r = rangeOfString("Caf\u00e9 \U0001F600 menu", "MENU", CaseInsensitiveSearch);  // {8, 4}
//   std::string s = substringWithRange(text, r);
//
// Comparison and search are literal, code point by code point (no canonical-equivalence
// matching); CaseInsensitiveSearch compares full Unicode case folds (so "STRASSE" matches
// "straße"), with an ASCII fast path.
//
// Thread-safe: every function is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// "Not found": the largest signed integer, as the platform has it.
inline constexpr std::size_t NotFound = static_cast<std::size_t>(PTRDIFF_MAX);

struct Range {
    std::size_t location = 0;
    std::size_t length = 0;

    static constexpr Range notFound() { return {NotFound, 0}; }
    constexpr bool found() const { return location != NotFound; }
    constexpr std::size_t end() const { return location + length; }
    constexpr bool contains(std::size_t index) const { return index >= location && index < end(); }
    // "{location, length}"
    std::string description() const;

    constexpr bool operator==(const Range&) const = default;
};

// --- UTF-16 view -------------------------------------------------------------------------

std::size_t utf16Length(std::string_view s);
bool isValidUTF8(std::string_view s);
std::u16string utf8ToUTF16(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUTF8(std::u16string_view s);
// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8. Inline: the
// parsers call it once per escaped character.
inline void appendUTF8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Byte offset at which the UTF-16 index `index` starts; an index that falls between the two
// halves of a surrogate pair maps to the start of that character. NotFound past the end.
std::size_t utf8OffsetForUTF16Index(std::string_view s, std::size_t index);
// UTF-16 index of the character that holds byte `offset` (s.size() maps to the length).
// NotFound past the end.
std::size_t utf16IndexForUTF8Offset(std::string_view s, std::size_t offset);

// These throw platform::Exception "NSRangeException" for an index or range past the end,
// as the platform does: that is a programming error, so callers check lengths first.
char16_t characterAtIndex(std::string_view s, std::size_t index);
// A range that splits a surrogate pair keeps the lone half as U+FFFD.
std::string substringWithRange(std::string_view s, Range range);
std::string substringFromIndex(std::string_view s, std::size_t index);
std::string substringToIndex(std::string_view s, std::size_t index);

// --- Comparison and search -----------------------------------------------------------------

enum StringCompareOptions : unsigned {
    CaseInsensitiveSearch = 1,
    BackwardsSearch = 4,   // search from the end (rangeOfString)
    AnchoredSearch = 8,    // match only at the start (or the end, with BackwardsSearch)
};

// -1, 0 or 1, in UTF-16 code-unit order (of the case folds with CaseInsensitiveSearch).
int compare(std::string_view a, std::string_view b, unsigned options = 0);
inline int caseInsensitiveCompare(std::string_view a, std::string_view b) {
    return compare(a, b, CaseInsensitiveSearch);
}
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return compare(a, b, CaseInsensitiveSearch) == 0;
}

// The first (or, with BackwardsSearch, last) occurrence of `target` inside `searchRange`
// (UTF-16 units; the default is the whole string); {NotFound, 0} when there is none or
// `target` is empty. A search range past the end throws "NSRangeException".
Range rangeOfString(std::string_view s, std::string_view target, unsigned options = 0,
                    Range searchRange = {0, NotFound});
inline bool containsString(std::string_view s, std::string_view target, unsigned options = 0) {
    return rangeOfString(s, target, options).found();
}

bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);

// --- Building new strings ------------------------------------------------------------------

// Every non-overlapping occurrence, left to right (options: CaseInsensitiveSearch).
std::string replaceOccurrences(std::string_view s, std::string_view target, std::string_view replacement,
                               unsigned options = 0);

// Pieces between separators: "a,,b" gives {"a", "", "b"}, "" gives {""}; an empty separator
// gives the whole string.
std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Blanks: Unicode spaces (category Zs) and tab. Newlines add U+000A-U+000D, U+0085 and the
// line and paragraph separators.
bool isWhitespace(char32_t c);
bool isWhitespaceOrNewline(char32_t c);
std::string trimWhitespace(std::string_view s);
std::string trimWhitespaceAndNewlines(std::string_view s);
// Trims every character (code point) that appears in `characters`.
std::string trimCharacters(std::string_view s, std::string_view characters);

// Full Unicode case mappings, not tied to a language ("ß" uppercases to "SS").
std::string lowercase(std::string_view s);
std::string uppercase(std::string_view s);
// First character of every word upper case, the rest lower case; words are separated by
// blanks and newlines.
std::string capitalized(std::string_view s);

}  // namespace platform
