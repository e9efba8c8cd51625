#include "src/formats/json_scanner.h"

#include <algorithm>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

#include "platform/foundation/value_arena.h"
#include "src/formats/json_text.h"

namespace {

const char* describe(CJSONScannerErrorCode code) {
    switch (code) {
        case kJSONScannerDictionaryNotStarted:
            return "Could not scan dictionary. Dictionary that does not start with '{' character.";
        case kJSONScannerDictionaryKeyFailed: return "Could not scan dictionary. Failed to scan a key.";
        case kJSONScannerDictionaryKeyNotTerminated:
            return "Could not scan dictionary. Key was not terminated with a ':' character.";
        case kJSONScannerDictionaryValueFailed: return "Could not scan dictionary. Failed to scan a value.";
        case kJSONScannerDictionaryNotDelimited:
            return "Could not scan dictionary. Key value pairs not delimited with a ',' character.";
        case kJSONScannerDictionaryNotTerminated:
            return "Could not scan dictionary. Dictionary not terminated by a '}' character.";
        case kJSONScannerArrayNotStarted: return "Could not scan array. Array not started by a '[' character.";
        case kJSONScannerArrayValueFailed: return "Could not scan array. Could not scan a value.";
        case kJSONScannerArrayNotDelimited:
        case kJSONScannerArrayNotTerminated: return "Could not scan array. Array not terminated by a ']' character.";
        case kJSONScannerStringNotStarted:
            return "Could not scan string constant. String not started by a '\"' character.";
        case kJSONScannerStringNotDecoded: return "Could not scan string constant. Unicode character could not be decoded.";
        case kJSONScannerStringUnknownEscape: return "Could not scan string constant. Unknown escape code.";
        case kJSONScannerNumberFailed: return "Could not scan number constant.";
    }
    return "";
}

// A string that reaches the end of the data has no code of its own; it shares the code of
// a string that never started, with a description that says what happened.
constexpr const char* kStringNotTerminated = "Could not scan string constant. String not terminated by a '\"' character.";

int hexValue(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads four hexadecimal digits at p (which must have four bytes) into one UTF-16 unit.
int readHexUnit(const std::uint8_t* p) {
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        int h = hexValue(p[i]);
        if (h < 0) return -1;
        unit = unit << 4 | h;
    }
    return unit;
}

class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

}  // namespace

// The containers of one document are made in one arena, opened by the outermost of them,
// so the arena goes when the document's values do, and a scanner that reads many
// documents holds none of them.
class CJSONScanner::ArenaScope {
public:
    explicit ArenaScope(CJSONScanner& scanner) : scanner_(scanner) {
        if (scanner_.arena_) return;
        scope_.emplace();
        scanner_.arena_ = &scope_->arena();
    }
    ~ArenaScope() {
        if (scope_) scanner_.arena_ = nullptr;
    }
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

private:
    CJSONScanner& scanner_;
    std::optional<platform::ValueArena::Scope> scope_;
};

CJSONScanner::CJSONScanner(platform::Data data) { CJSONScanner::setData(std::move(data)); }

std::unique_ptr<CJSONScanner> CJSONScanner::scannerWithData(platform::Data data) {
    return std::make_unique<CJSONScanner>(std::move(data));
}

CJSONScanner::CJSONScanner(std::span<const std::uint8_t> bytes) { CJSONScanner::setBytes(bytes); }

void CJSONScanner::setData(platform::Data data) {
    if (auto utf8 = json_text::utf8FromWideUnicode(data)) data = std::move(*utf8);
    CDataScanner::setData(std::move(data));
}

void CJSONScanner::setBytes(std::span<const std::uint8_t> bytes) {
    if (auto utf8 = json_text::utf8FromWideUnicode(bytes))
        CDataScanner::setData(std::move(*utf8));
    else
        CDataScanner::setBytes(bytes);
}

bool CJSONScanner::fail(const std::uint8_t* restore, platform::Error* error, CJSONScannerErrorCode code) {
    current_ = restore;
    if (error) *error = platform::Error::withDescription(kJSONScannerErrorDomain, code, describe(code));
    return false;
}

bool CJSONScanner::scanJSONObject(std::optional<platform::Value>* out, platform::Error* error) {
    platform::Value value;
    Scanned scanned = scanValue(value, error);
    out->reset();
    if (scanned == Scanned::Failed) return false;
    if (scanned == Scanned::Value) out->emplace(std::move(value));
    return true;
}

bool CJSONScanner::scanWord(std::string_view word) {
    if (std::size_t(end_ - current_) < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (current_[i] != std::uint8_t(word[i])) return false;
    current_ += word.size();
    return true;
}

CJSONScanner::Scanned CJSONScanner::scanValue(platform::Value& out, platform::Error* error) {
    const std::uint8_t* saved = current_;
    skipWhitespace();
    bool ok = true;
    switch (currentCharacter()) {
        case '"':
        case '\'':
            ok = scanString(out, error);
            break;
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            ok = scanJSONNumberConstant(&out, error);
            break;
        case '[':
            ok = scanJSONArray(&out, error);
            break;
        case '{':
            ok = scanJSONDictionary(&out, error);
            break;
        case 't':
            if (!scanWord("true")) return Scanned::Nothing;
            out = platform::Value(true);
            break;
        case 'f':
            if (!scanWord("false")) return Scanned::Nothing;
            out = platform::Value(false);
            break;
        case 'n':
            if (!scanWord("null")) return Scanned::Nothing;
            out = platform::Value();
            break;
        default:
            return Scanned::Nothing;
    }
    if (!ok) {
        current_ = saved;
        return Scanned::Failed;
    }
    return Scanned::Value;
}

bool CJSONScanner::scanJSONDictionary(platform::Value* out, platform::Error* error) {
    const std::uint8_t* saved = current_;
    if (!scanCharacter('{')) return fail(saved, error, kJSONScannerDictionaryNotStarted);
    if (depth_ >= kMaximumNestingDepth) return fail(saved, error, kJSONScannerDictionaryValueFailed);
    const std::size_t depth = std::size_t(depth_);
    DepthGuard guard(depth_);
    ArenaScope arena(*this);
    // Entries are read in place into the arena, with room for as many as the last object
    // at this depth had: records of one shape are read without moving their members.
    if (depth >= expectedMembers_.size()) expectedMembers_.resize(depth + 1, 4);
    platform::Dictionary::Entries entries(arena_);
    entries.reserve(expectedMembers_[depth]);
    // Keys whose value read as nothing, each with the count of entries read before it: the
    // entries of that key up to there are dropped in one pass at the end, so an object of
    // many such keys costs a pass, not one per key.
    platform::Dictionary drops;
    for (;;) {
        skipWhitespace();
        if (isAtEnd() || currentCharacter() == '}') break;
        platform::Dictionary::Entry& entry = entries.emplace_back();
        if (!scanString(entry.first, nullptr)) return fail(saved, error, kJSONScannerDictionaryKeyFailed);
        skipWhitespace();
        if (!scanCharacter(':')) return fail(saved, error, kJSONScannerDictionaryKeyNotTerminated);
        Scanned scanned = scanValue(entry.second, nullptr);
        if (scanned == Scanned::Failed) return fail(saved, error, kJSONScannerDictionaryValueFailed);
        if (scanned == Scanned::Nothing) {
            // A key whose value reads as nothing is dropped, together with any earlier value.
            platform::ValueString key = std::move(entry.first);
            entries.pop_back();
            drops.set(std::move(key), entries.size());
        }
        skipWhitespace();
        if (!scanCharacter(',') && currentCharacter() != '}')
            return fail(saved, error, kJSONScannerDictionaryNotDelimited);
    }
    if (!scanCharacter('}')) return fail(saved, error, kJSONScannerDictionaryNotTerminated);
    if (!drops.empty()) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const platform::Value* droppedBefore = drops.find(entries[i].first);
            if (droppedBefore && i < std::size_t(droppedBefore->asInteger())) continue;
            if (kept != i) entries[kept] = std::move(entries[i]);
            ++kept;
        }
        entries.erase(entries.begin() + std::ptrdiff_t(kept), entries.end());
    }
    expectedMembers_[depth] = std::uint32_t(std::clamp<std::size_t>(entries.size(), 1, kMaximumExpectedMembers));
    if (out) *out = arena_->dictionary(std::move(entries));
    return true;
}

bool CJSONScanner::scanJSONArray(platform::Value* out, platform::Error* error) {
    const std::uint8_t* saved = current_;
    if (!scanCharacter('[')) return fail(saved, error, kJSONScannerArrayNotStarted);
    if (depth_ >= kMaximumNestingDepth) return fail(saved, error, kJSONScannerArrayValueFailed);
    DepthGuard guard(depth_);
    ArenaScope arena(*this);
    // Elements are read in place on the scanner's stack (nested arrays above them) and
    // moved once into an array allocated at its final size.
    const std::size_t base = elements_.size();
    auto failArray = [&](CJSONScannerErrorCode code) {
        elements_.popTo(base);
        return fail(saved, error, code);
    };
    skipWhitespace();
    while (!isAtEnd() && currentCharacter() != ']') {
        // An element that reads as nothing (a stray byte, a misspelt word) is an error
        // rather than a hole in the array.
        if (scanValue(elements_.push(), nullptr) != Scanned::Value)
            return failArray(kJSONScannerArrayValueFailed);
        skipWhitespace();
        bool comma = scanCharacter(',');
        skipWhitespace();
        if (!comma && currentCharacter() != ']') return failArray(kJSONScannerArrayNotDelimited);
    }
    skipWhitespace();
    if (!scanCharacter(']')) return failArray(kJSONScannerArrayNotTerminated);
    if (out) {
        platform::Array& items = arena_->array(*out, elements_.size() - base);
        for (std::size_t i = base; i < elements_.size(); ++i) items.push_back(std::move(elements_[i]));
    }
    elements_.popTo(base);
    return true;
}

bool CJSONScanner::scanNotQuoteCharactersIntoString(std::string* out) {
    const std::uint8_t* p = current_;
    while (p < end_ && *p != '"' && *p != '\\') ++p;
    if (p == current_ || !setText(out, current_, p)) return false;
    current_ = p;
    return true;
}

char32_t CJSONScanner::scanUnicodeEscape() {
    if (end_ - current_ < 4) return kNoCharacter;
    int unit = readHexUnit(current_);
    if (unit < 0) return kNoCharacter;
    current_ += 4;
    char32_t c = char32_t(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // Pair a high surrogate with the low one that follows; alone it cannot be UTF-8.
        int low = (end_ - current_ >= 6 && current_[0] == '\\' && current_[1] == 'u') ? readHexUnit(current_ + 2) : -1;
        if (low >= 0xDC00 && low <= 0xDFFF) {
            c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
            current_ += 6;
        } else {
            c = 0xFFFD;
        }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        c = 0xFFFD;
    }
    return c;
}

bool CJSONScanner::scanJSONStringConstant(std::string* out, platform::Error* error) {
    std::string text;
    if (!decodeString(text, error)) return false;
    if (out) *out = std::move(text);
    return true;
}

namespace {

// The first byte from p on that ends a string's plain run (a double quote, a backslash,
// or 0x80 and above, which is checked as UTF-8), or `end`.
const std::uint8_t* findStringStop(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)), chunk);
        if (int mask = _mm_movemask_epi8(stops)) return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && *p < 0x80) ++p;
    return p;
}

// The number of bytes from `body` (just after a string's opening quote) to its closing
// quote, escaped bytes skipped over; 0 when the data ends first.
std::size_t rawStringLength(const std::uint8_t* body, const std::uint8_t* end) {
    const std::uint8_t* p = body;
    for (;;) {
        p = findStringStop(p, end);
        if (p == end) return 0;
        if (*p == '"') return std::size_t(p - body);
        p += *p == '\\' ? 2 : 1;
        if (p >= end) return 0;
    }
}

std::size_t utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

bool CJSONScanner::scanString(platform::ValueString& out, platform::Error* error) {
    const std::uint8_t* saved = current_;
    skipWhitespace();
    // Most strings hold no escape and only ASCII: taken as they stand in the data.
    if (!isAtEnd() && *current_ == '"') {
        const std::uint8_t* body = current_ + 1;
        const std::uint8_t* stop = findStringStop(body, end_);
        if (stop != end_ && *stop == '"') {
            out = platform::ValueString(std::string_view(reinterpret_cast<const char*>(body), std::size_t(stop - body)));
            current_ = stop + 1;
            return true;
        }
    }
    current_ = saved;
    decoded_.clear();
    if (!decodeString(decoded_, error)) return false;
    out = platform::ValueString(decoded_);
    return true;
}

bool CJSONScanner::scanString(platform::Value& out, platform::Error* error) {
    platform::ValueString text;
    if (!scanString(text, error)) return false;
    out = platform::Value(std::move(text));
    return true;
}

bool CJSONScanner::decodeString(std::string& text, platform::Error* error) {
    const std::uint8_t* saved = current_;
    skipWhitespace();
    if (!scanCharacter('"')) return fail(saved, error, kJSONScannerStringNotStarted);
    // Decoding only shrinks (an escape is never shorter than what it stands for), so the
    // raw length bounds the text: a string that outgrows the string's own inline room is
    // given all it can need at once instead of growing, and copying, as it is decoded.
    const std::uint8_t* body = current_;
    const std::size_t before = text.size();
    std::optional<std::size_t> raw;  // looked up when first needed
    auto makeRoom = [&](std::size_t more) {
        if (text.size() + more <= text.capacity()) return;
        if (!raw) raw = rawStringLength(body, end_);
        // Unterminated (0): the string grows as it would anyway, and fails at the end.
        if (before + *raw >= text.size() + more) text.reserve(before + *raw);
    };
    auto unterminated = [&] {
        current_ = saved;
        if (error) *error = platform::Error::withDescription(kJSONScannerErrorDomain, kJSONScannerStringNotStarted, kStringNotTerminated);
        return false;
    };
    for (;;) {
        // One pass over the plain run finds its end and checks its UTF-8.
        const std::uint8_t* p = current_;
        for (;;) {
            p = findStringStop(p, end_);
            if (p == end_ || *p == '"' || *p == '\\') break;
            std::size_t n = json_text::multibyteSequenceLength(p, end_);
            if (n == 0) return fail(saved, error, kJSONScannerStringNotDecoded);
            p += n;
        }
        if (p != current_) {
            makeRoom(std::size_t(p - current_));
            text.append(reinterpret_cast<const char*>(current_), std::size_t(p - current_));
            current_ = p;
        }
        if (isAtEnd()) return unterminated();
        if (*current_++ == '"') break;
        if (isAtEnd()) return unterminated();
        std::uint8_t escape = *current_++;
        char decoded;
        switch (escape) {
            case '"':
            case '/':
            case '\\': decoded = char(escape); break;
            case 'b': decoded = '\b'; break;
            case 'f': decoded = '\f'; break;
            case 'n': decoded = '\n'; break;
            case 'r': decoded = '\r'; break;
            case 't': decoded = '\t'; break;
            case 'u': {
                char32_t c = scanUnicodeEscape();
                if (c == kNoCharacter) return fail(saved, error, kJSONScannerStringNotDecoded);
                makeRoom(utf8Length(c));
                json_text::appendUTF8(text, c);
                continue;
            }
            default:
                if (strictEscapeCodes_) return fail(saved, error, kJSONScannerStringUnknownEscape);
                // The escaped byte stands for itself; a lead byte of a multi-byte character
                // is checked with the rest of its character by the next run.
                if (escape >= 0x80) {
                    --current_;
                    continue;
                }
                decoded = char(escape);
                break;
        }
        makeRoom(1);
        text.push_back(decoded);
    }
    return true;
}

bool CJSONScanner::scanJSONNumberConstant(platform::Value* out, platform::Error* error) {
    const std::uint8_t* saved = current_;
    if (!scanNumber(out)) return fail(saved, error, kJSONScannerNumberFailed);
    return true;
}
