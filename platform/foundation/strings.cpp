/*
 * Implements the string operations on UTF-8 text whose lengths, indexes and ranges count UTF-16
 * code units. decodeAt reads one code point at a time and turns each rejected byte into U+FFFD.
 * Most measuring functions walk the bytes with it, adding one or two units per code point.
 * Searches, comparisons and substrings on non-ASCII text first convert to a u16string and work
 * there; pure-ASCII inputs take byte-wise fast paths, because a byte offset then equals a UTF-16
 * index. Case folding, case mapping and character classes come from ICU, and no state is shared
 * between calls.
 */
#include "platform/foundation/strings.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/foundation/ascii.h"
#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"

namespace platform {

namespace {

// Stands for every byte decodeAt rejects; a genuine U+FFFD in the text decodes with size 3, which
// is how isValidUTF8 tells the two apart.
constexpr char32_t kReplacement = 0xFFFD;

// Result of decodeAt; size is always at least 1, so every loop that adds it advances.
struct Decoded {
    char32_t cp;
    std::size_t size;  // bytes consumed
};

// One code point of UTF-8; an invalid or truncated sequence reads as U+FFFD, one byte long,
// so every byte of the input is accounted for exactly once.
Decoded decodeAt(std::string_view s, std::size_t i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n;
    char32_t cp;
    char32_t min;
    // C0 and C1 are left out because they could only start overlong two-byte forms, and F5 to FF
    // would exceed U+10FFFF; a lone continuation byte (80 to BF) also falls to the replacement
    // branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) { n = 2; cp = b0 & 0x1F; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { n = 3; cp = b0 & 0x0F; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { n = 4; cp = b0 & 0x07; min = 0x10000; }
    else return {kReplacement, 1};
    // For a truncated sequence at the end only the lead byte is consumed, so the bytes after it
    // are decoded on their own.
    if (i + n > s.size()) return {kReplacement, 1};
    for (std::size_t k = 1; k < n; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {kReplacement, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogates: for example E0 80 80 gives 0,
    // below the 0x800 minimum, and ED A0 80 gives 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacement, 1};
    return {cp, n};
}

// Worked example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10 is 0x3D, giving D83D, and 0xF600 &
// 0x3FF is 0x200, giving DE00.
void appendUTF16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

bool isASCII(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

[[noreturn]] void throwRange(const char* op, Range r, std::size_t length) {
    throw Exception(kRangeException, format("%s: range %@ out of bounds; string length %zu", op, r.description(), length));
}

// Full case fold of a UTF-16 string ("ß" -> "ss").
std::u16string foldCase(std::u16string_view s) {
    if (s.empty()) return {};
    // The buffer starts 8 units longer because full folding can grow the text ("ß" becomes "ss").
    // On overflow ICU returns the length it needs, so the second call gets a buffer of exactly
    // that size.
    std::u16string out(s.size() + 8, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                              reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), U_FOLD_CASE_DEFAULT, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(std::size_t(n), u'\0');
        err = U_ZERO_ERROR;
        n = u_strFoldCase(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                          reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), U_FOLD_CASE_DEFAULT, &err);
    }
    // On any other ICU failure the input comes back unfolded.
    if (U_FAILURE(err)) return std::u16string(s);
    out.resize(std::size_t(n));
    return out;
}

// A haystack folded character by character, remembering where each folded unit came from,
// so that a match found in the fold maps back to whole characters of the original.
struct FoldedText {
    std::u16string units;
    std::vector<std::size_t> source;      // UTF-16 index (in the original) of the unit's character
    std::vector<bool> startsCharacter;    // first folded unit of its character
    std::size_t sourceEnd = 0;            // original index just past the folded text
};

// Folds one code point at a time, keeping a valid surrogate pair together. For example, "Aß"
// becomes units "ass" with source {0, 1, 1} and startsCharacter {true, true, false}.
FoldedText foldWithMap(std::u16string_view text, std::size_t begin, std::size_t end) {
    FoldedText f;
    std::size_t i = begin;
    while (i < end) {
        std::size_t len = (U16_IS_LEAD(text[i]) && i + 1 < end && U16_IS_TRAIL(text[i + 1])) ? 2 : 1;
        std::u16string folded = foldCase(text.substr(i, len));
        for (std::size_t k = 0; k < folded.size(); ++k) {
            f.units += folded[k];
            f.source.push_back(i);
            f.startsCharacter.push_back(k == 0);
        }
        i += len;
    }
    // Lets rangeAt close a match that runs to the very end of the folded units.
    f.sourceEnd = end;
    return f;
}

// Gives a string_view, so that substr on it yields a view rather than a new string.
std::u16string_view view(const std::u16string& s) { return s; }

// Search in UTF-16, inside [begin, end) of `hay`. Returns a range in hay's indexes.
Range searchUTF16(std::u16string_view hay, std::u16string_view needle, unsigned options, std::size_t begin,
                  std::size_t end) {
    bool backwards = options & BackwardsSearch;
    bool anchored = options & AnchoredSearch;
    if (!(options & CaseInsensitiveSearch)) {
        std::size_t m = needle.size();
        // Also keeps end - m in the anchored backwards case from wrapping below zero.
        if (m > end - begin) return Range::notFound();
        if (anchored) {
            std::size_t at = backwards ? end - m : begin;
            return hay.substr(at, m) == needle ? Range{at, m} : Range::notFound();
        }
        std::u16string_view window = hay.substr(begin, end - begin);
        std::size_t at = backwards ? window.rfind(needle) : window.find(needle);
        // find works inside the window, so begin is added back to give an index into hay.
        return at == std::u16string_view::npos ? Range::notFound() : Range{begin + at, m};
    }
    std::u16string folded = foldCase(needle);
    FoldedText f = foldWithMap(hay, begin, end);
    std::size_t m = folded.size();
    std::size_t n = f.units.size();
    // An empty folded needle finds nothing.
    if (m == 0 || m > n) return Range::notFound();
    auto matchesAt = [&](std::size_t k) {
        // A match must begin on the first folded unit of a character and end just before another
        // character's first unit. Needle "s" against "ß" (folded "ss") fails at k = 0 because unit
        // 1 does not start a character, so half of a fold never matches.
        if (!f.startsCharacter[k]) return false;
        if (k + m < n && !f.startsCharacter[k + m]) return false;  // would end inside a character's fold
        return std::u16string_view(f.units).substr(k, m) == std::u16string_view(folded);
    };
    auto rangeAt = [&](std::size_t k) {
        std::size_t from = f.source[k];
        // Example: hay "xßy" folds to "xssy" with source {0, 1, 1, 2}. Needle "SS" folds to "ss"
        // and matches at k = 1; to is source[3] = 2, so the result is {1, 1}, the whole "ß".
        std::size_t to = k + m < n ? f.source[k + m] : f.sourceEnd;
        return Range{from, to - from};
    };
    if (anchored) {
        // An anchored backwards search tests only the last m folded units, which must still start
        // a character.
        std::size_t k = backwards ? n - m : 0;
        return matchesAt(k) ? rangeAt(k) : Range::notFound();
    }
    if (backwards) {
        // Counts down from n - m to 0; testing k-- > 0 stops the unsigned index before it wraps.
        for (std::size_t k = n - m + 1; k-- > 0;)
            if (matchesAt(k)) return rangeAt(k);
    } else {
        for (std::size_t k = 0; k + m <= n; ++k)
            if (matchesAt(k)) return rangeAt(k);
    }
    return Range::notFound();
}

// Returns an offset within hay, or npos. With fold, bytes compare after asciiLower, so only ASCII
// letters fold.
std::size_t asciiFind(std::string_view hay, std::string_view needle, bool fold, bool backwards) {
    if (!fold) return backwards ? hay.rfind(needle) : hay.find(needle);
    // Keeps hay.size() - needle.size() below from wrapping.
    if (needle.size() > hay.size()) return std::string_view::npos;
    auto eq = [&](std::size_t at) {
        for (std::size_t k = 0; k < needle.size(); ++k)
            if (asciiLower(hay[at + k]) != asciiLower(needle[k])) return false;
        return true;
    };
    if (backwards) {
        for (std::size_t at = hay.size() - needle.size() + 1; at-- > 0;)
            if (eq(at)) return at;
    } else {
        for (std::size_t at = 0; at + needle.size() <= hay.size(); ++at)
            if (eq(at)) return at;
    }
    return std::string_view::npos;
}

enum class CaseMapping { Lower, Upper };

// Uses the same two-pass buffer sizing as foldCase and returns the input unchanged on failure.
std::u16string mapCase(std::u16string_view s, CaseMapping how) {
    if (s.empty()) return {};
    auto run = [&](std::u16string& out, UErrorCode& err) {
        auto* dst = reinterpret_cast<UChar*>(out.data());
        auto* src = reinterpret_cast<const UChar*>(s.data());
        return how == CaseMapping::Lower ? u_strToLower(dst, int32_t(out.size()), src, int32_t(s.size()), "", &err)
                                         : u_strToUpper(dst, int32_t(out.size()), src, int32_t(s.size()), "", &err);
    };
    std::u16string out(s.size() + 8, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = run(out, err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(std::size_t(n), u'\0');
        err = U_ZERO_ERROR;
        n = run(out, err);
    }
    if (U_FAILURE(err)) return std::u16string(s);
    out.resize(std::size_t(n));
    return out;
}

// The leading edge is decoded forward, so a multi-byte character is classified as a whole.
template <class Pred>
std::string trimIf(std::string_view s, Pred inSet) {
    std::size_t first = 0;
    while (first < s.size()) {
        Decoded d = decodeAt(s, first);
        if (!inSet(d.cp)) break;
        first += d.size;
    }
    // The whole string is in the set, so the result is empty. Past this point s is non-empty and
    // the character at first is kept, which keeps the backward loop from running below first.
    if (first == s.size()) return {};
    // The end is looked for from the back while it is ASCII (a byte below 0x80 is always a
    // character of its own), so a long text is not classified character by character; a
    // character beyond ASCII there sends the search forward from the first kept one, where
    // the characters' bounds are certain.
    std::size_t last = s.size();  // one past the last kept byte
    while (static_cast<unsigned char>(s[last - 1]) < 0x80 && inSet(char32_t(s[last - 1]))) --last;
    // The backward loop stopped on a byte of 0x80 or more, which may be the middle of a character.
    // The forward scan then records the end of each kept character. Example: "ab" followed by a
    // space and U+00A0 (C2 A0) stops on A0, and the scan gives last = 2.
    if (static_cast<unsigned char>(s[last - 1]) >= 0x80) {
        last = first;
        for (std::size_t i = first; i < s.size();) {
            Decoded d = decodeAt(s, i);
            if (!inSet(d.cp)) last = i + d.size;
            i += d.size;
        }
    }
    return std::string(s.substr(first, last - first));
}

}  // namespace

std::string Range::description() const {
    return format("{%zu, %zu}", location, length);
}

// --- UTF-16 view -------------------------------------------------------------------------

std::size_t utf16Length(std::string_view s) {
    // Supplementary code points count two units; every rejected byte counts one.
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = decodeAt(s, i);
        n += d.cp >= 0x10000 ? 2 : 1;
        i += d.size;
    }
    return n;
}

bool isValidUTF8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // Documents are mostly ASCII: eight bytes at a time while none has its top bit set.
        for (std::uint64_t word; i + 8 <= s.size(); i += 8) {
            std::memcpy(&word, s.data() + i, 8);
            if (word & 0x8080808080808080u) break;
        }
        if (i == s.size()) break;
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        Decoded d = decodeAt(s, i);
        // Only a rejected sequence yields the replacement with size 1.
        if (d.cp == kReplacement && d.size == 1) return false;
        i += d.size;
    }
    return true;
}

std::u16string utf8ToUTF16(std::string_view s) {
    std::u16string out;
    // The UTF-16 form never has more units than the UTF-8 form has bytes, so this reservation is
    // enough.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = decodeAt(s, i);
        appendUTF16(out, d.cp);
        i += d.size;
    }
    return out;
}

std::string utf16ToUTF8(std::u16string_view s) {
    std::string out;
    // Only a lower bound: each unit becomes at least one byte.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (U16_IS_LEAD(cp) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) {
            cp = U16_GET_SUPPLEMENTARY(cp, s[i + 1]);
            ++i;
        } else if (U16_IS_SURROGATE(cp)) {
            cp = kReplacement;
        }
        appendUTF8(out, cp);
    }
    return out;
}

std::size_t utf8OffsetForUTF16Index(std::string_view s, std::size_t index) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        // Example: for "a😀", index 2 falls inside the emoji (units 1 + 2 > 2), so the result is 1,
        // the emoji's first byte.
        if (units >= index) return i;
        Decoded d = decodeAt(s, i);
        std::size_t width = d.cp >= 0x10000 ? 2 : 1;
        if (units + width > index) return i;  // between the halves of a pair
        units += width;
        i += d.size;
    }
    // An index equal to the length maps to s.size(); a larger index gives NotFound.
    return units == index ? s.size() : NotFound;
}

std::size_t utf16IndexForUTF8Offset(std::string_view s, std::size_t offset) {
    if (offset > s.size()) return NotFound;
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = decodeAt(s, i);
        // An offset inside a multi-byte character maps to that character's index. offset ==
        // s.size() leaves the loop and returns the full length.
        if (offset < i + d.size) return units;
        units += d.cp >= 0x10000 ? 2 : 1;
        i += d.size;
    }
    return units;
}

// Produces surrogate halves on the fly, without building a u16string.
char16_t characterAtIndex(std::string_view s, std::size_t index) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();) {
        Decoded d = decodeAt(s, i);
        if (d.cp >= 0x10000) {
            if (index == units) return char16_t(0xD800 + ((d.cp - 0x10000) >> 10));
            if (index == units + 1) return char16_t(0xDC00 + ((d.cp - 0x10000) & 0x3FF));
            units += 2;
        } else {
            if (index == units) return char16_t(d.cp);
            units += 1;
        }
        i += d.size;
    }
    throwRange("characterAtIndex", Range{index, 1}, units);
}

std::string substringWithRange(std::string_view s, Range range) {
    // For ASCII text byte offsets equal UTF-16 indexes, so no conversion is needed.
    if (isASCII(s)) {
        // Written as length > size - location so that location + length cannot overflow.
        if (range.location > s.size() || range.length > s.size() - range.location)
            throwRange("substringWithRange", range, s.size());
        return std::string(s.substr(range.location, range.length));
    }
    std::u16string units = utf8ToUTF16(s);
    if (range.location > units.size() || range.length > units.size() - range.location)
        throwRange("substringWithRange", range, units.size());
    // A range that cuts a surrogate pair leaves a lone half, which utf16ToUTF8 turns into U+FFFD.
    return utf16ToUTF8(view(units).substr(range.location, range.length));
}

std::string substringFromIndex(std::string_view s, std::size_t index) {
    // The length is measured first so that an index past the end is reported against it.
    std::size_t length = utf16Length(s);
    if (index > length) throwRange("substringFromIndex", Range{index, 0}, length);
    return substringWithRange(s, Range{index, length - index});
}

std::string substringToIndex(std::string_view s, std::size_t index) {
    // Relies on substringWithRange for the bounds check.
    return substringWithRange(s, Range{0, index});
}

// --- Comparison and search -----------------------------------------------------------------

int compare(std::string_view a, std::string_view b, unsigned options) {
    bool fold = options & CaseInsensitiveSearch;
    // ASCII bytes order the same way as their UTF-16 units.
    if (isASCII(a) && isASCII(b)) {
        std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            char x = fold ? asciiLower(a[i]) : a[i];
            char y = fold ? asciiLower(b[i]) : b[i];
            if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        }
        // When one string is a prefix of the other, the shorter one sorts first.
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    std::u16string x = utf8ToUTF16(a);
    std::u16string y = utf8ToUTF16(b);
    if (fold) {
        // Full folds are compared, so "STRASSE" equals "straße".
        x = foldCase(x);
        y = foldCase(y);
    }
    int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Range rangeOfString(std::string_view s, std::string_view target, unsigned options, Range searchRange) {
    bool ascii = isASCII(s);
    std::u16string hay;
    std::size_t length = s.size();
    if (!ascii) {
        hay = utf8ToUTF16(s);
        length = hay.size();
    }
    // The default length NotFound means through to the end of the string.
    if (searchRange.length == NotFound && searchRange.location <= length) searchRange.length = length - searchRange.location;
    if (searchRange.location > length || searchRange.length > length - searchRange.location)
        throwRange("rangeOfString", searchRange, length);
    // Checked after the range, so a bad range still throws even with an empty target.
    if (target.empty()) return Range::notFound();

    bool fold = options & CaseInsensitiveSearch;
    if (ascii && isASCII(target)) {
        std::string_view window = s.substr(searchRange.location, searchRange.length);
        bool backwards = options & BackwardsSearch;
        if (options & AnchoredSearch) {
            if (target.size() > window.size()) return Range::notFound();
            std::size_t at = backwards ? window.size() - target.size() : 0;
            // The slice is exactly the target's size, so a match can only be at 0.
            std::size_t found = asciiFind(window.substr(at, target.size()), target, fold, false);
            return found == 0 ? Range{searchRange.location + at, target.size()} : Range::notFound();
        }
        std::size_t at = asciiFind(window, target, fold, backwards);
        return at == std::string_view::npos ? Range::notFound() : Range{searchRange.location + at, target.size()};
    }
    // An ASCII haystack has not been converted yet; it is converted only when the target is not
    // ASCII.
    if (ascii) hay = utf8ToUTF16(s);
    std::u16string needle = utf8ToUTF16(target);
    // Indexes into hay are UTF-16 indexes of s, so the range needs no mapping.
    return searchUTF16(hay, needle, options, searchRange.location, searchRange.end());
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
    // substr clamps to the string, so a prefix longer than s fails the comparison.
    return s.substr(0, prefix.size()) == prefix;
}

bool hasSuffix(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// --- Building new strings ------------------------------------------------------------------

std::string replaceOccurrences(std::string_view s, std::string_view target, std::string_view replacement,
                               unsigned options) {
    // An empty target is returned unchanged; searching for it would otherwise match again and
    // again at the same place.
    if (target.empty()) return std::string(s);
    bool fold = options & CaseInsensitiveSearch;
    if (!fold || (isASCII(s) && isASCII(target))) {
        std::string out;
        std::size_t from = 0;
        for (;;) {
            // Without fold this is a plain byte search, which is also used for non-ASCII text.
            std::size_t at = asciiFind(s.substr(from), target, fold, false);
            if (at == std::string_view::npos) break;
            out.append(s.substr(from, at));
            out.append(replacement);
            // Moving past the whole match keeps occurrences from overlapping: "aaaa" with target
            // "aa" is replaced twice.
            from += at + target.size();
        }
        out.append(s.substr(from));
        return out;
    }
    std::u16string hay = utf8ToUTF16(s);
    std::u16string needle = utf8ToUTF16(target);
    std::u16string rep = utf8ToUTF16(replacement);
    std::u16string out;
    std::size_t from = 0;
    while (from < hay.size()) {
        Range r = searchUTF16(hay, needle, CaseInsensitiveSearch, from, hay.size());
        if (!r.found()) break;
        out.append(hay, from, r.location - from);
        out.append(rep);
        // Every match found here covers at least one character, so from always grows.
        from = r.end();
    }
    out.append(hay, std::min(from, hay.size()));
    return utf16ToUTF8(out);
}

std::vector<std::string> split(std::string_view s, std::string_view separator) {
    std::vector<std::string> parts;
    // An empty separator would match everywhere, so the string stays whole.
    if (separator.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    std::size_t from = 0;
    for (;;) {
        std::size_t at = s.find(separator, from);
        if (at == std::string_view::npos) break;
        parts.emplace_back(s.substr(from, at - from));
        from = at + separator.size();
    }
    parts.emplace_back(s.substr(from));
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(separator);
        out.append(parts[i]);
    }
    return out;
}

// Tab is a control character, not category Zs, so it is tested on its own.
bool isWhitespace(char32_t c) {
    return c == U'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c) {
    // The line-breaking control characters are listed by value, since their ICU type is not a
    // separator category.
    if (c == U'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    int8_t type = u_charType(UChar32(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string trimWhitespace(std::string_view s) {
    return trimIf(s, isWhitespace);
}

std::string trimWhitespaceAndNewlines(std::string_view s) {
    return trimIf(s, isWhitespaceOrNewline);
}

std::string trimCharacters(std::string_view s, std::string_view characters) {
    std::u32string set;
    for (std::size_t i = 0; i < characters.size();) {
        Decoded d = decodeAt(characters, i);
        set += d.cp;
        i += d.size;
    }
    // The set is a decoded list of code points, searched linearly for each character tested.
    return trimIf(s, [&](char32_t c) { return set.find(c) != std::u32string::npos; });
}

std::string lowercase(std::string_view s) {
    if (isASCII(s)) {
        std::string out(s);
        for (char& c : out) c = asciiLower(c);
        return out;
    }
    return utf16ToUTF8(mapCase(utf8ToUTF16(s), CaseMapping::Lower));
}

std::string uppercase(std::string_view s) {
    if (isASCII(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = char(c - 32);
        return out;
    }
    return utf16ToUTF8(mapCase(utf8ToUTF16(s), CaseMapping::Upper));
}

std::string capitalized(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        Decoded d = decodeAt(s, i);
        // Blanks and newlines are copied byte for byte.
        if (isWhitespaceOrNewline(d.cp)) {
            out.append(s.substr(i, d.size));
            i += d.size;
            continue;
        }
        // A word: its first character upper case, the rest lower case (mapped as a whole so
        // that context-dependent lower-casing, such as a final sigma, comes out right).
        std::size_t wordStart = i;
        std::size_t firstEnd = i + d.size;
        i = firstEnd;
        while (i < s.size()) {
            Decoded e = decodeAt(s, i);
            if (isWhitespaceOrNewline(e.cp)) break;
            i += e.size;
        }
        // The first character is upper-cased alone, so it may grow: "ßa" gives "SSa".
        out += uppercase(s.substr(wordStart, firstEnd - wordStart));
        out += lowercase(s.substr(firstEnd, i - firstEnd));
    }
    return out;
}

}  // namespace platform
