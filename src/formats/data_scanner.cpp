/*
 * Moves a cursor over bytes held in three pointers, start_, current_ and end_, which point into
 * the owned data_ after setData or into the caller's bytes after setBytes. Scans look ahead from
 * current_ and move it only when they succeed, so a failed scan leaves the position as it was; the
 * comment scanners are the exception once their opening mark has matched. Text handed out goes
 * through setText, which rejects bytes that are not UTF-8. The comment scanners are built on
 * scanUTF8String and scanUpToString.
 */
#include "src/formats/data_scanner.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/exception.h"
#include "src/formats/json_text.h"
#include "src/formats/linebreaks_character_set.h"

namespace {

// Length of the line-break character at p (0 when there is none).
std::size_t linebreakLength(const std::uint8_t* p, const std::uint8_t* end) {
    if (p >= end) return 0;
    // LF, FF and CR are the one-byte breaks; vertical tab (0x0B) is not one. The longer checks
    // match the UTF-8 forms of U+0085, U+2028 and U+2029, and they test the remaining length
    // before reading p[1] or p[2].
    if (*p == 0x0A || *p == 0x0C || *p == 0x0D) return 1;
    if (end - p >= 2 && p[0] == 0xC2 && p[1] == 0x85) return 2;
    if (end - p >= 3 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9)) return 3;
    return 0;
}

}  // namespace

CDataScanner::CharacterSet CDataScanner::characterSet(std::string_view characters) {
    CharacterSet set;
    // Each byte sets its own bit, so a multi-byte UTF-8 character adds its separate bytes to the
    // set, not the character.
    for (unsigned char c : characters) set.set(c);
    return set;
}

bool CDataScanner::isLinebreak(char32_t c) { return ::isLinebreak(c); }

CDataScanner::CDataScanner(platform::Data data) : doubleCharacters_(characterSet("0123456789eE-.")) {
    CDataScanner::setData(std::move(data));
}

std::unique_ptr<CDataScanner> CDataScanner::scannerWithData(platform::Data data) {
    return std::make_unique<CDataScanner>(std::move(data));
}

CDataScanner::CDataScanner(std::span<const std::uint8_t> bytes) : doubleCharacters_(characterSet("0123456789eE-.")) {
    CDataScanner::setBytes(bytes);
}

void CDataScanner::setData(platform::Data data) {
    data_ = std::move(data);
    start_ = data_.data();
    end_ = start_ + data_.size();
    current_ = start_;
}

void CDataScanner::setBytes(std::span<const std::uint8_t> bytes) {
    // The owned copy is dropped, and the pointers now borrow the caller's bytes until the next
    // setData or setBytes.
    data_.clear();
    start_ = bytes.data();
    end_ = start_ + bytes.size();
    current_ = start_;
}

void CDataScanner::setScanLocation(std::size_t location) {
    // A location past the end is clamped, which puts the cursor at the end, e.g. 50 in 10 bytes
    // gives 10.
    current_ = start_ + std::min(location, length());
}

std::uint8_t CDataScanner::scanCharacter() {
    if (current_ >= end_) return 0;
    return *current_++;
}

bool CDataScanner::setText(std::string* out, const std::uint8_t* from, const std::uint8_t* to) {
    if (!json_text::isValidUTF8(from, std::size_t(to - from))) return false;
    if (out) out->assign(reinterpret_cast<const char*>(from), std::size_t(to - from));
    return true;
}

bool CDataScanner::scanUTF8String(std::string_view text, std::string* out) {
    if (text.empty()) {
        if (out) out->clear();
        return true;
    }
    // The comparison is byte for byte, with no UTF-8 check. The length test comes first, so memcmp
    // never reads past end_.
    if (std::size_t(end_ - current_) < text.size() || std::memcmp(current_, text.data(), text.size()) != 0)
        return false;
    current_ += text.size();
    if (out) *out = std::string(text);
    return true;
}

bool CDataScanner::scanCharactersFromSet(const CharacterSet& set, std::string* out) {
    const std::uint8_t* p = current_;
    while (p < end_ && set.test(*p)) ++p;
    // An empty run fails, and so does a run that is not UTF-8; in both cases current_ stays put.
    if (p == current_ || !setText(out, current_, p)) return false;
    current_ = p;
    return true;
}

bool CDataScanner::scanUpToCharactersFromSet(const CharacterSet& set, std::string* out) {
    const std::uint8_t* p = current_;
    while (p < end_ && !set.test(*p)) ++p;
    if (p == current_ || !setText(out, current_, p)) return false;
    current_ = p;
    return true;
}

bool CDataScanner::scanUpToString(std::string_view text, std::string* out) {
    if (text.empty()) return false;
    // std::search gives end_ when the text is absent, and that fails. A match at current_ succeeds
    // with empty text. The cursor stops at the start of the match and leaves the text itself
    // unconsumed.
    const std::uint8_t* found = std::search(current_, end_, text.begin(), text.end(),
                                            [](std::uint8_t a, char b) { return a == std::uint8_t(b); });
    if (found == end_ || !setText(out, current_, found)) return false;
    current_ = found;
    return true;
}

bool CDataScanner::scanNumber(platform::Value* out) {
    const char* begin = reinterpret_cast<const char*>(current_);
    const char* end = reinterpret_cast<const char*>(end_);
    double value;
    const char* after = json_text::readShortDecimal(begin, end, &value);
    // The quick reading is kept only when it ends at the data's end or at a byte no number
    // contains. Otherwise the fallback is taken, which happens when it read nothing or stopped on
    // a byte still in the run. The fallback consumes the whole run of number bytes and reads its
    // leading double.
    if (after && (after == end || !doubleCharacters_.test(std::uint8_t(*after)))) {
        current_ = reinterpret_cast<const std::uint8_t*>(after);
    } else {
        const std::uint8_t* p = current_;
        while (p < end_ && doubleCharacters_.test(*p)) ++p;
        if (p == current_) return false;
        value = json_text::leadingDouble(std::string_view(begin, std::size_t(p - current_)));
        current_ = p;
    }
    if (out) *out = platform::Value(value);
    return true;
}

std::optional<std::string> CDataScanner::remainingString() const {
    std::string text;
    if (!setText(&text, current_, end_)) return std::nullopt;
    return text;
}

bool CDataScanner::scanCStyleComment(std::string* out) {
    if (!scanUTF8String("/*")) return false;
    std::string content;
    if (!scanUpToString("*/", &content) && !(end_ - current_ >= 2 && current_[0] == '*' && current_[1] == '/'))
        throw platform::Exception(platform::kGenericException, "Started to scan a C style comment but it wasn't terminated.");
    if (content.find("/*") != std::string::npos)
        throw platform::Exception(platform::kGenericException, "C style comments should not be nested.");
    if (!scanUTF8String("*/")) throw platform::Exception(platform::kGenericException, "C style comment did not end correctly.");
    if (out) *out = std::move(content);
    return true;
}

bool CDataScanner::scanCPlusPlusStyleComment(std::string* out) {
    if (!scanUTF8String("//")) return false;
    const std::uint8_t* p = current_;
    while (p < end_ && linebreakLength(p, end_) == 0) ++p;
    // The body is copied raw, with no UTF-8 check. A comment with no line break takes the rest of
    // the data.
    std::string content(reinterpret_cast<const char*>(current_), std::size_t(p - current_));
    current_ = p;
    while (std::size_t n = linebreakLength(current_, end_)) current_ += n;
    if (out) *out = std::move(content);
    return true;
}
