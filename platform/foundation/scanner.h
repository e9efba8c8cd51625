// Scanner: the platform's string scanner. It walks a string from a scan location (counted
// in UTF-16 units, as the platform's string ranges are), reading exact texts and runs of
// characters from a set; before each of these reads it skips the characters of
// charactersToBeSkipped (white space and newlines unless set otherwise). Texts go in and
// come out as UTF-8. A read that fails leaves the location where it was.
//
//   platform::Scanner scanner("width = 320");
//   std::string name;
//   scanner.scanUpToString(" =", &name);   // "width"
//   scanner.scanString("=");                // skips the blank, then reads "="
//
// Owned by whoever reads with it; one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/character_set.h"

namespace platform {

class Scanner {
public:
    explicit Scanner(std::string_view string);
    static std::shared_ptr<Scanner> scannerWithString(std::string_view string);

    std::string string() const;
    std::size_t length() const { return text_.size(); }

    std::size_t scanLocation() const { return location_; }
    // Past the end throws platform::Exception "NSRangeException".
    void setScanLocation(std::size_t location);
    // Whether only characters to be skipped remain.
    bool isAtEnd() const;

    // Nothing means none are skipped.
    const std::optional<CharacterSet>& charactersToBeSkipped() const { return charactersToBeSkipped_; }
    void setCharactersToBeSkipped(std::optional<CharacterSet> set) { charactersToBeSkipped_ = std::move(set); }

    // The exact text.
    bool scanString(std::string_view text, std::string* out = nullptr);
    // Everything before the next occurrence of the text, or to the end when it does not
    // occur; fails only when nothing is read.
    bool scanUpToString(std::string_view text, std::string* out = nullptr);
    // The longest non-empty run of characters in (or not in) the set.
    bool scanCharactersFromSet(const CharacterSet& set, std::string* out = nullptr);
    bool scanUpToCharactersFromSet(const CharacterSet& set, std::string* out = nullptr);

    // The UTF-16 unit at an index (0 past the end), and the text of a range, for the
    // scanner's extensions.
    char16_t characterAtIndex(std::size_t index) const { return index < text_.size() ? text_[index] : 0; }
    std::string substring(std::size_t from, std::size_t to) const;
    // The first index at or after `from` where the text occurs, or npos.
    std::size_t find(std::string_view text, std::size_t from) const;

private:
    // The character (code point) at an index and the units it takes.
    char32_t characterAt(std::size_t index, std::size_t* units) const;
    std::size_t locationAfterSkipping() const;
    bool scanRun(const CharacterSet& set, bool members, std::string* out);

    std::u16string text_;
    std::size_t location_ = 0;
    std::optional<CharacterSet> charactersToBeSkipped_ = CharacterSet::whitespaceAndNewlineCharacterSet();
};

}  // namespace platform
