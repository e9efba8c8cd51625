// CDataScanner: a cursor over raw bytes with the small scanning vocabulary the JSON
// reader is written in (characters, exact texts, runs of a character set, numbers, white
// space, comments). Positions are byte offsets; text handed out is UTF-8.
//
// A scanner is owned by whoever reads with it and used by one thread at a time.
//
//   CDataScanner scanner(platform::dataFromString("  key = 12"));
//   scanner.skipWhitespace();
//   std::string word;
//   scanner.scanCharactersFromSet(CDataScanner::characterSet("abcdefghijklmnopqrstuvwxyz"), &word);  // "key"
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"

class CDataScanner {
public:
    // A set of byte values.
    using CharacterSet = std::bitset<256>;
    static CharacterSet characterSet(std::string_view characters);
    // U+000A, U+000C, U+000D, U+0085, U+2028, U+2029: what ends a line comment.
    static bool isLinebreak(char32_t c);

    explicit CDataScanner(platform::Data data = {});
    // Scans bytes the caller keeps alive and unchanged for the scanner's life, without
    // copying them.
    explicit CDataScanner(std::span<const std::uint8_t> bytes);
    virtual ~CDataScanner() = default;
    CDataScanner(const CDataScanner&) = delete;
    CDataScanner& operator=(const CDataScanner&) = delete;

    static std::unique_ptr<CDataScanner> scannerWithData(platform::Data data);

    // The bytes being scanned.
    std::span<const std::uint8_t> data() const { return {start_, end_}; }
    // Replaces the bytes and moves to the first one.
    virtual void setData(platform::Data data);
    // The same with borrowed bytes (see the constructor).
    virtual void setBytes(std::span<const std::uint8_t> bytes);
    std::size_t length() const { return std::size_t(end_ - start_); }

    std::size_t scanLocation() const { return std::size_t(current_ - start_); }
    void setScanLocation(std::size_t location);
    bool isAtEnd() const { return current_ >= end_; }

    // The byte at the position (0 at the end), not consumed.
    std::uint8_t currentCharacter() const { return current_ < end_ ? *current_ : 0; }
    // Consumes one byte and returns it (0 at the end, where nothing is consumed).
    std::uint8_t scanCharacter();
    // Consumes the byte only when it is the given one.
    bool scanCharacter(std::uint8_t character) {
        if (current_ >= end_ || *current_ != character) return false;
        ++current_;
        return true;
    }

    // Advance over an exact byte match of the text.
    bool scanUTF8String(std::string_view text, std::string* out = nullptr);
    bool scanString(std::string_view text, std::string* out = nullptr) { return scanUTF8String(text, out); }
    // The longest non-empty run of bytes in (or not in) the set; fails on an empty run
    // or one that is not UTF-8.
    bool scanCharactersFromSet(const CharacterSet& set, std::string* out = nullptr);
    bool scanUpToCharactersFromSet(const CharacterSet& set, std::string* out = nullptr);
    // Everything before the next occurrence of the text; fails when it does not occur.
    bool scanUpToString(std::string_view text, std::string* out = nullptr);
    // The longest run of doubleCharacters(), read as a number holding a double.
    bool scanNumber(platform::Value* out = nullptr);
    // Skips space, tab, line feed, vertical tab, form feed and carriage return.
    void skipWhitespace() {
        while (current_ < end_ && (*current_ == ' ' || (*current_ >= '\t' && *current_ <= '\r'))) ++current_;
    }
    // The rest decoded as UTF-8; nothing when it is not UTF-8.
    std::optional<std::string> remainingString() const;

    // "/* ... */"; throws platform::Exception ("NSGenericException") when the comment
    // is not terminated, is nested, or does not end correctly.
    bool scanCStyleComment(std::string* out = nullptr);
    // "// ..." up to the next line break, then the run of line breaks.
    bool scanCPlusPlusStyleComment(std::string* out = nullptr);

    // The bytes a number may be made of: "0123456789eE-.".
    const CharacterSet& doubleCharacters() const { return doubleCharacters_; }

protected:
    const std::uint8_t* start_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    const std::uint8_t* current_ = nullptr;

    // Sets the text out-argument from bytes; fails when they are not UTF-8.
    static bool setText(std::string* out, const std::uint8_t* from, const std::uint8_t* to);

private:
    platform::Data data_;
    CharacterSet doubleCharacters_;
};
