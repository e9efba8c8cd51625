/*
 * Converts text to and from percent-escaped form. Adding escapes first encodes the text to bytes,
 * then writes each byte either as itself or as "%XX", using the legacy set plus the caller's extra
 * characters. The two wrappers fix the encoding to UTF-8 and each picks its own extra set.
 * Removing escapes copies plain stretches unchanged and gathers each run of consecutive escapes
 * into one byte buffer before decoding it, so a character split across several escapes decodes
 * whole.
 */
#include "platform/foundation/url_escape.h"

#include <cstring>

namespace platform {

namespace {

// Returns -1 for anything that is not a hex digit, so the caller can reject input such as "%G1".
// Both letter cases are accepted.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool isEscapedByDefault(unsigned char byte) {
    // Bytes up to 0x20 cover the controls and the blank; 0x7F and above cover DEL and every
    // non-ASCII byte. Byte 0 is answered here and never reaches strchr, which would otherwise
    // match the literal's terminator.
    if (byte <= 0x20 || byte >= 0x7F) return true;
    return std::strchr("\"%<>\\^`{|}", byte) != nullptr;
}

std::optional<std::string> stringByAddingPercentEscapesUsingEncoding(std::string_view text, StringEncoding encoding,
                                                                     std::string_view alsoEscape) {
    std::optional<Data> bytes = encodeString(text, encoding);
    if (!bytes) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes->size());
    for (std::uint8_t b : *bytes) {
        // Extra characters are compared as single chars, so only ASCII entries in alsoEscape can
        // ever match a byte.
        if (isEscapedByDefault(b) || alsoEscape.find(char(b)) != std::string_view::npos) {
            out += '%';
            // High nibble, then low nibble, in upper case: byte 0xE9 becomes "%E9".
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        } else {
            out += char(b);
        }
    }
    return out;
}

std::string escapedURLComponent(std::string_view text) {
    // UTF-8 encodes every string we hold, so the escape cannot fail.
    return stringByAddingPercentEscapesUsingEncoding(text, StringEncoding::UTF8, "/?#&=;+:@!$'()*,[]~").value_or("");
}

std::optional<std::string> escapedOutsideUnreservedSet(std::string_view text) {
    // The legacy set already escapes controls, non-ASCII bytes, the blank and " % < > \ ^ ` { | }.
    return stringByAddingPercentEscapesUsingEncoding(text, StringEncoding::UTF8, "!*'();:@&=+$,/?#[]");
}

std::optional<std::string> stringByReplacingPercentEscapesUsingEncoding(std::string_view text,
                                                                        StringEncoding encoding) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            std::size_t next = text.find('%', i);
            if (next == std::string_view::npos) next = text.size();
            out.append(text.substr(i, next - i));
            i = next;
            continue;
        }
        // One run of escapes is one byte sequence: a character may span several escapes.
        Data run;
        while (i < text.size() && text[i] == '%') {
            // Each "%" needs two more characters, so a trailing "%" or "%4" fails the whole call
            // rather than being kept.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // "%c3%A9" gathers bytes C3 A9 into one run, which decodes as a single character.
            run.push_back(std::uint8_t(hi * 16 + lo));
            i += 3;
        }
        std::optional<std::string> decoded = decodeString(run, encoding);
        if (!decoded) return std::nullopt;
        out += *decoded;
    }
    return out;
}

}  // namespace platform
