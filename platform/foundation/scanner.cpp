/*
 * Holds the text as UTF-16, so scan locations count UTF-16 units, and converts texts to and from
 * UTF-8 at each read. Each read first moves past the skipped characters through
 * locationAfterSkipping. It then compares units or walks code points, and it sets location_ only
 * on success, so a failed read leaves the location where it was. Set membership is tested per code
 * point, and characterAt joins surrogate pairs.
 */
#include "platform/foundation/scanner.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/strings.h"

namespace platform {

namespace {

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

Scanner::Scanner(std::string_view string) : text_(utf8ToUTF16(string)) {}

std::shared_ptr<Scanner> Scanner::scannerWithString(std::string_view string) {
    return std::make_shared<Scanner>(string);
}

std::string Scanner::string() const { return utf16ToUTF8(text_); }

std::string Scanner::substring(std::size_t from, std::size_t to) const {
    // Clamps `to` to the length, and gives an empty string for an empty or reversed range instead
    // of throwing.
    if (to > text_.size()) to = text_.size();
    if (from >= to) return {};
    return utf16ToUTF8(std::u16string_view(text_).substr(from, to - from));
}

void Scanner::setScanLocation(std::size_t location) {
    // A location equal to the length is allowed: the scanner may sit at the end.
    if (location > text_.size())
        throw Exception("NSRangeException", "Range or index out of bounds");
    location_ = location;
}

char32_t Scanner::characterAt(std::size_t index, std::size_t* units) const {
    char16_t c = text_[index];
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone high surrogate, or one at
    // the end, is returned as itself with one unit.
    if (isHighSurrogate(c) && index + 1 < text_.size() && isLowSurrogate(text_[index + 1])) {
        *units = 2;
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text_[index + 1]) - 0xDC00);
    }
    *units = 1;
    return c;
}

std::size_t Scanner::locationAfterSkipping() const {
    std::size_t at = location_;
    if (!charactersToBeSkipped_) return at;
    while (at < text_.size()) {
        std::size_t units = 1;
        if (!charactersToBeSkipped_->characterIsMember(characterAt(at, &units))) break;
        at += units;
    }
    return at;
}

bool Scanner::isAtEnd() const { return locationAfterSkipping() >= text_.size(); }

std::size_t Scanner::find(std::string_view text, std::size_t from) const {
    std::u16string needle = utf8ToUTF16(text);
    // An empty needle gives npos rather than a match at `from`.
    if (needle.empty() || from > text_.size()) return std::u16string::npos;
    return text_.find(needle, from);
}

bool Scanner::scanString(std::string_view text, std::string* out) {
    std::u16string needle = utf8ToUTF16(text);
    std::size_t at = locationAfterSkipping();
    // At the end, compare sees an empty tail and fails. An empty text never matches.
    if (needle.empty() || text_.compare(at, needle.size(), needle) != 0) return false;
    location_ = at + needle.size();
    if (out) *out = std::string(text);
    return true;
}

bool Scanner::scanUpToString(std::string_view text, std::string* out) {
    std::size_t at = locationAfterSkipping();
    if (at >= text_.size()) return false;
    std::size_t stop = find(text, at);
    if (stop == std::u16string::npos) stop = text_.size();
    // Fails when the text starts right at the location, since nothing would be read. For example,
    // scanning up to "=" in "= 3" fails.
    if (stop == at) return false;
    if (out) *out = substring(at, stop);
    location_ = stop;
    return true;
}

bool Scanner::scanRun(const CharacterSet& set, bool members, std::string* out) {
    std::size_t at = locationAfterSkipping();
    std::size_t end = at;
    while (end < text_.size()) {
        std::size_t units = 1;
        // With members false, the run stops at the first character that is in the set.
        if (set.characterIsMember(characterAt(end, &units)) != members) break;
        end += units;
    }
    // An empty run fails, so a read never succeeds without moving the location.
    if (end == at) return false;
    if (out) *out = substring(at, end);
    location_ = end;
    return true;
}

bool Scanner::scanCharactersFromSet(const CharacterSet& set, std::string* out) { return scanRun(set, true, out); }

bool Scanner::scanUpToCharactersFromSet(const CharacterSet& set, std::string* out) { return scanRun(set, false, out); }

}  // namespace platform
