/*
 * Reads and writes the old-style property list text with a hand-written recursive descent Reader
 * and a pair of recursive writer functions. The Reader walks a string_view with one index, and its
 * first failure is sticky: fail records the message and the line once, then every caller checks
 * failed_ and unwinds with empty values, so read reports only the first problem. Both directions
 * cap nesting at kMaxOldStyleDepth, so deep input cannot exhaust the stack. The writer writes a
 * string bare only when isBareChar accepts every byte, the same test the Reader uses to read bare
 * strings, so the two stay in step.
 */
#include "platform/foundation/old_style_plist.h"

#include <cstdint>

#include "platform/foundation/format.h"
#include "platform/foundation/strings.h"

namespace platform {

namespace {

// The top value is at depth 0 and each container adds one, so a value inside 513 containers fails
// to read or write.
constexpr int kMaxOldStyleDepth = 512;

// Characters an unquoted string may hold; any other character ends a bare string when reading and
// forces quotes when writing.
bool isBareChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

// The value of one hexadecimal digit, or -1 for any other byte, which callers use as their stop
// test.
int hexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    // The whole text must be one value with only blanks and comments around it; on failure the
    // error carries the line and problem of the first fail, and on success the error is cleared.
    std::optional<Value> read(Error* error) {
        skipBlanks();
        Value v;
        // skipBlanks may already have failed on an unterminated comment, so each step checks
        // failed_ first.
        if (!failed_ && atEnd()) fail("empty property list");
        if (!failed_) v = value(0);
        if (!failed_) {
            skipBlanks();
            if (!failed_ && !atEnd()) fail("unexpected text after the property list");
        }
        if (failed_) {
            Error::set(error, Error::withDescription(kPropertyListErrorDomain, kPropertyListReadCorruptError,
                                                     format("Old-style property list, line %d: %@", line_, problem_)));
            return std::nullopt;
        }
        Error::clear(error);
        return v;
    }

private:
    bool atEnd() const { return i_ >= s_.size(); }
    // Returns 0 at the end, and no branch of value or of the loops takes 0 as a token, so callers
    // may peek without a bounds check.
    unsigned char peek() const { return atEnd() ? 0 : static_cast<unsigned char>(s_[i_]); }

    void fail(std::string problem) {
        if (failed_) return;
        failed_ = true;
        problem_ = std::move(problem);
        line_ = 1;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k)
            if (s_[k] == '\n') ++line_;
    }

    void skipBlanks() {
        while (!atEnd()) {
            char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                while (!atEnd() && s_[i_] != '\n') ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                std::size_t end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) {
                    fail("unterminated comment");
                    // Set after fail, so the line reported is that of the comment's opening.
                    i_ = s_.size();
                    return;
                }
                i_ = end + 2;
            } else {
                return;
            }
        }
    }

    // Dispatches on the first character. Anything that can start a bare string is read as one, so
    // 12 and true read back as strings.
    Value value(int depth) {
        if (depth > kMaxOldStyleDepth) {
            fail("nesting too deep");
            return {};
        }
        unsigned char c = peek();
        if (c == '{') return dictionary(depth);
        if (c == '(') return array(depth);
        if (c == '<') return data();
        if (c == '"' || isBareChar(c)) return Value(string());
        if (atEnd()) fail("unexpected end of text");
        else fail(format("unexpected character '%c'", char(c)));
        return {};
    }

    // Each entry is key = value and ends in ';', the last one included; keys may be bare or
    // quoted. A repeated key goes through dict.set, so the Dictionary decides which value stays.
    Value dictionary(int depth) {
        ++i_;  // '{'
        Dictionary dict;
        for (;;) {
            skipBlanks();
            if (failed_) return {};
            if (peek() == '}') {
                ++i_;
                return Value(std::move(dict));
            }
            unsigned char c = peek();
            if (c != '"' && !isBareChar(c)) {
                fail(atEnd() ? "unterminated dictionary" : "expected a key");
                return {};
            }
            // A quoted key may end the text unterminated; that failure stays set through
            // skipBlanks, hence the check after it.
            std::string key = string();
            skipBlanks();
            if (failed_) return {};
            if (peek() != '=') {
                fail(format("expected '=' after the key \"%@\"", key));
                return {};
            }
            ++i_;
            skipBlanks();
            Value v = value(depth + 1);
            if (failed_) return {};
            skipBlanks();
            if (peek() != ';') {
                fail(format("expected ';' after the value of \"%@\"", key));
                return {};
            }
            ++i_;
            dict.set(std::move(key), std::move(v));
        }
    }

    // Items are separated by commas, and a comma before ')' is accepted, so (a, b,) reads as two
    // items while (,) fails on the comma.
    Value array(int depth) {
        ++i_;  // '('
        Array items;
        for (;;) {
            skipBlanks();
            if (failed_) return {};
            if (peek() == ')') {
                ++i_;
                return Value(std::move(items));
            }
            // Checked here so that an array cut off at the end reports as unterminated rather than
            // as an unexpected end of text.
            if (atEnd()) {
                fail("unterminated array");
                return {};
            }
            items.push_back(value(depth + 1));
            if (failed_) return {};
            skipBlanks();
            if (peek() == ',') {
                ++i_;
            } else if (peek() != ')') {
                fail("expected ',' or ')' in an array");
                return {};
            }
        }
    }

    // Hex digits pair into bytes, with blanks allowed between any two digits, even inside a pair:
    // <8 9> is the single byte 0x89.
    Value data() {
        ++i_;  // '<'
        Data bytes;
        int high = -1;
        for (;;) {
            if (atEnd()) {
                fail("unterminated data");
                return {};
            }
            unsigned char c = peek();
            ++i_;
            if (c == '>') break;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            int d = hexDigit(c);
            if (d < 0) {
                fail(format("unexpected character '%c' in data", char(c)));
                return {};
            }
            if (high < 0) {
                high = d;
            } else {
                bytes.push_back(std::uint8_t(high << 4 | d));
                high = -1;
            }
        }
        if (high >= 0) {
            fail("odd number of hexadecimal digits in data");
            return {};
        }
        return Value(std::move(bytes));
    }

    // A bare string takes the longest run of bare characters, and a quoted one is unescaped. An
    // unterminated string calls fail and returns the partial text, which callers drop because
    // failed_ is set.
    std::string string() {
        if (peek() != '"') {
            std::size_t start = i_;
            while (!atEnd() && isBareChar(peek())) ++i_;
            return std::string(s_.substr(start, i_ - start));
        }
        ++i_;  // '"'
        std::string out;
        std::uint32_t pendingHigh = 0;  // a UTF-16 high surrogate waiting for its pair
        // An unpaired high surrogate becomes U+FFFD as soon as anything but a low surrogate
        // follows it.
        auto flushHigh = [&] {
            if (pendingHigh) appendUTF8(out, 0xFFFD);
            pendingHigh = 0;
        };
        for (;;) {
            if (atEnd()) {
                fail("unterminated string");
                return out;
            }
            char c = s_[i_++];
            if (c == '"') break;
            if (c != '\\') {
                flushHigh();
                out += c;
                continue;
            }
            if (atEnd()) {
                fail("unterminated string");
                return out;
            }
            char e = s_[i_++];
            if (e == 'U' || e == 'u') {
                std::uint32_t unit = 0;
                int n = 0;
                while (n < 4 && !atEnd() && hexDigit(peek()) >= 0) unit = unit << 4 | std::uint32_t(hexDigit(s_[i_++])), ++n;
                if (n == 0) {
                    fail("\\U without hexadecimal digits");
                    return out;
                }
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    flushHigh();
                    pendingHigh = unit;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    // A low surrogate after a pending high one joins it: \UD83D\UDE00 gives
                    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600; a lone low surrogate becomes
                    // U+FFFD.
                    if (pendingHigh) appendUTF8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                    else appendUTF8(out, 0xFFFD);
                    pendingHigh = 0;
                } else {
                    flushHigh();
                    appendUTF8(out, unit);
                }
                continue;
            }
            flushHigh();
            if (e >= '0' && e <= '7') {
                std::uint32_t v = std::uint32_t(e - '0');
                // Up to three octal digits; the mask keeps the low byte, so \777 (511) becomes
                // 0xFF, written as ÿ.
                for (int n = 1; n < 3 && !atEnd() && peek() >= '0' && peek() <= '7'; ++n) v = v * 8 + (s_[i_++] - '0');
                v &= 0xFF;
                // Octal escapes name single characters; above ASCII they are read as Latin-1.
                if (v < 0x80) out += char(v);
                else appendUTF8(out, v);
                continue;
            }
            switch (e) {
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'v': out += '\v'; break;
                default: out += e; break;  // \" \\ \' and any other character stand for themselves
            }
        }
        // A high surrogate just before the closing quote still becomes U+FFFD.
        flushHigh();
        return out;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    bool failed_ = false;
    std::string problem_;
    int line_ = 1;
};

// Writes s bare when every byte is a bare character, and otherwise quoted, with escapes the Reader
// undoes. The empty string is always written as "", because its bare form would be nothing.
void writeString(std::string& out, const std::string& s) {
    bool bare = !s.empty();
    for (unsigned char c : s)
        if (!isBareChar(c)) {
            bare = false;
            break;
        }
    if (bare) {
        out += s;
        return;
    }
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    // Other control bytes go out as three octal digits, which the Reader's octal
                    // escape reads back: 0x1B becomes \033.
                    char esc[5] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)), char('0' + (c & 7)), 0};
                    out += esc;
                } else {
                    out += char(c);  // UTF-8 bytes pass through inside the quotes
                }
        }
    }
    out += '"';
}

// Appends v at the given indent, which also serves as the depth for the nesting limit. Returns
// false with the error set at the first value the form cannot hold, leaving `out` partly written;
// writeOldStylePropertyList then drops it.
bool writeValue(std::string& out, const Value& v, int indent, Error* error) {
    static const char* const hex = "0123456789abcdef";
    if (indent > kMaxOldStyleDepth) {
        Error::set(error, Error::withDescription(kPropertyListErrorDomain, kPropertyListWriteInvalidError,
                                                 "Property list nesting too deep"));
        return false;
    }
    std::string pad(std::size_t(indent) * 4, ' ');
    switch (v.type()) {
        case Value::Type::Null:
            Error::set(error, Error::withDescription(kPropertyListErrorDomain, kPropertyListWriteInvalidError,
                                                     "A property list cannot hold null"));
            return false;
        case Value::Type::String: writeString(out, v.asString()); return true;
        case Value::Type::Data: {
            out += '<';
            const Data& d = v.asData();
            for (std::size_t i = 0; i < d.size(); ++i) {
                // A blank after every four bytes: five bytes are written as <01020304 05>.
                if (i > 0 && i % 4 == 0) out += ' ';
                out += hex[d[i] >> 4];
                out += hex[d[i] & 15];
            }
            out += '>';
            return true;
        }
        case Value::Type::Array: {
            const Array& a = v.asArray();
            if (a.empty()) {
                out += "()";
                return true;
            }
            out += "(\n";
            for (std::size_t i = 0; i < a.size(); ++i) {
                out += pad + "    ";
                if (!writeValue(out, a[i], indent + 1, error)) return false;
                // No comma after the last item; the Reader accepts the text either way.
                out += i + 1 < a.size() ? ",\n" : "\n";
            }
            out += pad + ")";
            return true;
        }
        case Value::Type::Dictionary: {
            const Dictionary& d = v.asDictionary();
            if (d.empty()) {
                out += "{}";
                return true;
            }
            out += "{\n";
            for (const auto& [key, item] : d) {
                out += pad + "    ";
                writeString(out, key);
                out += " = ";
                if (!writeValue(out, item, indent + 1, error)) return false;
                // Unlike array items, every dictionary entry ends in ';', because the Reader
                // requires it.
                out += ";\n";
            }
            out += pad + "}";
            return true;
        }
        case Value::Type::Object:
            Error::set(error, Error::withDescription(kPropertyListErrorDomain, kPropertyListWriteInvalidError,
                                                     "A property list cannot hold an object of class " +
                                                         v.objectIf()->className()));
            return false;
        default:
            // Numbers, booleans and dates have no form of their own here.
            writeString(out, v.stringValue());
            return true;
    }
}

}  // namespace

std::optional<Value> readOldStylePropertyList(std::string_view text, Error* error) {
    // A leading UTF-8 byte order mark is dropped before reading, so it is not taken for the start
    // of a value.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return Reader(text).read(error);
}

std::optional<std::string> writeOldStylePropertyList(const Value& value, Error* error) {
    std::string out;
    if (!writeValue(out, value, 0, error)) return std::nullopt;
    Error::clear(error);
    // A final newline follows the top value.
    out += '\n';
    return out;
}

}  // namespace platform
