// CJSONScanner: the recursive-descent JSON reader over raw bytes. Objects become
// dictionaries, arrays arrays, strings strings, numbers doubles, true/false booleans and
// null the null value. The reader is lenient where the wire text of the ad servers needs
// it (a trailing comma before a closing bracket or brace is accepted; whatever follows the
// first value is left unread) and strict where outside input could hurt: nesting deeper
// than kMaximumNestingDepth, a string running off the end of the data and bytes that are
// not UTF-8 inside a string all fail like any other scan error.
//
// Text in UTF-16 or UTF-32 (either byte order, told apart by where the zero bytes fall in
// the first four bytes) is re-encoded as UTF-8 before it is scanned.
//
// Every scan operation returns success and its value through the out-argument; a failing
// one restores the position it started from and stores an error of the domain
// kJSONScannerErrorDomain. A container that fails because a value inside it failed reports
// its own error, so the error seen is the outermost container's.
//
// Owned by its reader; one thread at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "src/formats/data_scanner.h"
#include "src/formats/scan_stack.h"

inline constexpr const char* kJSONScannerErrorDomain = "CJSONScannerErrorDomain";

// Error codes of kJSONScannerErrorDomain.
enum CJSONScannerErrorCode : long {
    kJSONScannerDictionaryNotStarted = -1,
    kJSONScannerDictionaryKeyFailed = -2,
    kJSONScannerDictionaryKeyNotTerminated = -3,
    kJSONScannerDictionaryValueFailed = -4,
    kJSONScannerDictionaryNotDelimited = -5,
    kJSONScannerDictionaryNotTerminated = -6,
    kJSONScannerArrayNotStarted = -7,
    kJSONScannerArrayValueFailed = -8,
    kJSONScannerArrayNotDelimited = -9,
    kJSONScannerArrayNotTerminated = -10,
    kJSONScannerStringNotStarted = -11,
    kJSONScannerStringNotDecoded = -12,
    kJSONScannerStringUnknownEscape = -13,
    kJSONScannerNumberFailed = -14,
};

class CJSONScanner : public CDataScanner {
public:
    static constexpr int kMaximumNestingDepth = 512;

    explicit CJSONScanner(platform::Data data = {});
    // Borrows the bytes when they are UTF-8; see CDataScanner.
    explicit CJSONScanner(std::span<const std::uint8_t> bytes);
    static std::unique_ptr<CJSONScanner> scannerWithData(platform::Data data);

    void setData(platform::Data data) override;
    void setBytes(std::span<const std::uint8_t> bytes) override;

    // When set, an unknown escape ("\q") fails instead of standing for its own character.
    bool strictEscapeCodes() const { return strictEscapeCodes_; }
    // Only tests switch it on; readers of the wire keep the lenient default.
    void setStrictEscapeCodesForTesting(bool strict) { strictEscapeCodes_ = strict; }

    // Any value. Succeeds without a value (the out-argument left empty) when the next byte
    // begins no value, or begins a true/false/null word that is misspelt.
    bool scanJSONObject(std::optional<platform::Value>* out, platform::Error* error = nullptr);
    bool scanJSONDictionary(platform::Value* out, platform::Error* error = nullptr);
    bool scanJSONArray(platform::Value* out, platform::Error* error = nullptr);
    bool scanJSONStringConstant(std::string* out, platform::Error* error = nullptr);
    bool scanJSONNumberConstant(platform::Value* out, platform::Error* error = nullptr);
    // The longest run of bytes that are neither a double quote nor a backslash.
    bool scanNotQuoteCharactersIntoString(std::string* out);

private:
    enum class Scanned { Failed, Nothing, Value };
    // scanJSONObject into a value the caller owns (no optional to move through).
    Scanned scanValue(platform::Value& out, platform::Error* error);
    // scanJSONStringConstant into a dictionary key or a value.
    bool scanString(platform::ValueString& out, platform::Error* error);
    bool scanString(platform::Value& out, platform::Error* error);
    // Decodes the string at the current position, appending it to the caller's text.
    bool decodeString(std::string& text, platform::Error* error);
    // true, false and null (scanUTF8String without its out-argument and library call).
    bool scanWord(std::string_view word);
    bool fail(const std::uint8_t* restore, platform::Error* error, CJSONScannerErrorCode code);
    // The character of a \u escape (the "\u" already consumed); kNoCharacter when the four
    // hexadecimal digits are not there.
    static constexpr char32_t kNoCharacter = char32_t(-1);
    char32_t scanUnicodeEscape();

    // Opens the arena for the outermost container being read; see value_arena.h.
    class ArenaScope;

    bool strictEscapeCodes_ = false;
    // The text of a string with escapes or non-ASCII bytes, as it is decoded.
    std::string decoded_;
    int depth_ = 0;
    // The arena the containers being read are made in; null between reads.
    platform::ValueArena* arena_ = nullptr;
    // Elements of the arrays being read, innermost last.
    ScanStack<platform::Value> elements_;
    // By depth, how many entries the last dictionary there had (at most the constant): the
    // room the next one there starts with.
    static constexpr std::size_t kMaximumExpectedMembers = 32;
    std::vector<std::uint32_t> expectedMembers_;
};
