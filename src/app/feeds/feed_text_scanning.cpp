#include "src/app/feeds/feed_text_scanning.h"

#include <array>
#include <cstddef>

#include "platform/foundation/ascii.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The UTF-8 forms of the White_Space characters beyond ASCII: U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isWideWhiteSpace(unsigned char a, unsigned char b) { return a == 0xC2 && (b == 0x85 || b == 0xA0); }
bool isWideWhiteSpace(unsigned char a, unsigned char b, unsigned char c) {
    if (a == 0xE1) return b == 0x9A && c == 0x80;
    if (a == 0xE2 && b == 0x80) return (c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF;
    if (a == 0xE2 && b == 0x81) return c == 0x9F;
    return a == 0xE3 && b == 0x80 && c == 0x80;
}

unsigned char byteAt(std::string_view text, std::size_t i) { return static_cast<unsigned char>(text[i]); }

// The length in bytes of the White_Space character that starts at `i`; 0 when there is none.
std::size_t whiteSpaceAt(std::string_view text, std::size_t i) {
    if (i >= text.size()) return 0;
    unsigned char a = byteAt(text, i);
    if (a == ' ' || (a >= 0x09 && a <= 0x0D)) return 1;
    if (i + 1 < text.size() && isWideWhiteSpace(a, byteAt(text, i + 1))) return 2;
    if (i + 2 < text.size() && isWideWhiteSpace(a, byteAt(text, i + 1), byteAt(text, i + 2))) return 3;
    return 0;
}

// The length in bytes of the White_Space character that ends just before `end`; 0 when there is none.
std::size_t whiteSpaceBefore(std::string_view text, std::size_t end) {
    if (end >= 1 && whiteSpaceAt(text, end - 1) == 1) return 1;
    if (end >= 2 && isWideWhiteSpace(byteAt(text, end - 2), byteAt(text, end - 1))) return 2;
    if (end >= 3 && isWideWhiteSpace(byteAt(text, end - 3), byteAt(text, end - 2), byteAt(text, end - 1))) return 3;
    return 0;
}

// Where the line that holds `from` ends: the first line end (U+000A-U+000D, U+0085, U+2028,
// U+2029) at or after it, or the text's end. `.` matches anything but these.
std::size_t lineEnd(std::string_view text, std::size_t from) {
    // The bytes that may start one; most texts hold none, so the others are passed over first.
    static constexpr auto kMayStartLineEnd = [] {
        std::array<bool, 256> starts{};
        for (unsigned char a : {0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2}) starts[a] = true;
        return starts;
    }();
    for (std::size_t i = from; i < text.size(); ++i) {
        unsigned char a = byteAt(text, i);
        if (!kMayStartLineEnd[a]) continue;
        if (a >= 0x0A && a <= 0x0D) return i;
        if (a == 0xC2 && i + 1 < text.size() && byteAt(text, i + 1) == 0x85) return i;
        if (a == 0xE2 && i + 2 < text.size() && byteAt(text, i + 1) == 0x80 &&
            (byteAt(text, i + 2) == 0xA8 || byteAt(text, i + 2) == 0xA9))
            return i;
    }
    return text.size();
}

// The next "<img", in any case, at or after `from`.
std::size_t findImageTag(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('<', from); at != npos; at = text.find('<', at + 1)) {
        if (at + 4 > text.size()) return npos;
        if (platform::asciiLower(text[at + 1]) == 'i' && platform::asciiLower(text[at + 2]) == 'm' && platform::asciiLower(text[at + 3]) == 'g')
            return at;
    }
    return npos;
}

}  // namespace

bool isReferenceCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

std::string replaceTagsWithBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t open = text.find('<'); open != npos; open = text.find('<', copied)) {
        std::size_t close = text.find('>', open + 1);
        if (close == npos) break;  // no later '<' has a '>' after it either
        out.append(text, copied, open - copied);
        out += ' ';
        copied = close + 1;
    }
    out.append(text, copied);
    return out;
}

std::optional<std::string_view> nextCharacterReference(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find('&', from); at != npos; at = text.find('&', at + 1)) {
        std::size_t end = at + 1;
        while (end < text.size() && isReferenceCharacter(text[end])) ++end;
        if (end < text.size() && text[end] == ';') return text.substr(at, end + 1 - at);
    }
    return std::nullopt;
}

std::vector<std::string_view> characterReferences(std::string_view text) {
    std::vector<std::string_view> references;
    std::size_t from = 0;
    while (auto reference = nextCharacterReference(text, from)) {
        references.push_back(*reference);
        from = std::size_t(reference->data() - text.data()) + reference->size();
    }
    return references;
}

std::optional<std::string_view> firstImageSource(std::string_view text) {
    constexpr std::string_view kSource = "src=";
    for (std::size_t tag = text.find("<img"); tag != npos; tag = text.find("<img", tag + 1)) {
        // The lazy ".*?" takes the first src= and quote after the tag and the first quote
        // after that, when no line ends before it. When one does, no later src= in the tag's
        // line has a closed address either, and no later "<img" in the line can match: the
        // search goes on at the next line. When there is none, no later tag has one either.
        std::size_t source = text.find(kSource, tag + 4);
        while (source != npos) {
            std::size_t quote = source + kSource.size();
            if (quote < text.size() && (text[quote] == '"' || text[quote] == '\'')) break;
            source = text.find(kSource, source + 1);
        }
        if (source == npos) return std::nullopt;
        std::size_t start = source + kSource.size() + 1;
        std::size_t close = text.find_first_of("\"'", start);
        if (close == npos) return std::nullopt;
        // Only the stretch up to the address's end is looked at for a line end, not the rest
        // of a body written on one line.
        std::size_t end = lineEnd(text.substr(0, close + 1), tag);
        if (end > close) return text.substr(start, close - start);
        tag = end;
    }
    return std::nullopt;
}

std::string withSelfClosingImageTags(std::string_view text) {
    std::string out;
    std::size_t copied = 0;
    std::size_t close = 0;
    for (std::size_t tag = findImageTag(text, 0); tag != npos; tag = findImageTag(text, tag + 1)) {
        std::size_t attributes = tag + 4;
        std::size_t blank = whiteSpaceAt(text, attributes);
        if (blank == 0) continue;
        // Tags that fail share the first '>' after them: found once, not once per tag.
        if (close < attributes) close = text.find('>', attributes);
        if (close == npos) break;  // no later tag is closed either
        while (std::size_t more = whiteSpaceAt(text, attributes)) attributes += more;
        std::size_t end = close;
        while (end > attributes)
            if (std::size_t more = whiteSpaceBefore(text, end))
                end -= more;
            else
                break;
        // The attributes must end in a character that is neither '/' nor a blank (which
        // also rules out a tag of blanks only).
        if (end == attributes || text[end - 1] == '/') continue;
        out.append(text, copied, tag - copied);
        out += "<img ";
        out.append(text, attributes, end - attributes);
        out += " />";
        copied = close + 1;
        tag = close;
    }
    if (copied == 0) return std::string(text);
    out.append(text, copied);
    return out;
}

std::string_view takeWord(std::string_view& rest) {
    std::size_t start = 0;
    while (std::size_t blank = whiteSpaceAt(rest, start)) start += blank;
    std::size_t end = start;
    // Byte by byte: no byte inside a character beyond ASCII starts a blank, nor does a
    // visible ASCII character, which most are.
    for (; end < rest.size(); ++end) {
        unsigned char c = byteAt(rest, end);
        if ((c <= ' ' || c >= 0x80) && whiteSpaceAt(rest, end) != 0) break;
    }
    std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

std::vector<std::string_view> whiteSpaceSeparated(std::string_view text) {
    std::vector<std::string_view> pieces;
    if (whiteSpaceAt(text, 0) != 0) pieces.push_back(text.substr(0, 0));
    std::string_view rest = text;
    for (std::string_view word = takeWord(rest); !word.empty(); word = takeWord(rest)) pieces.push_back(word);
    if (pieces.empty()) pieces.push_back(text);
    return pieces;
}
