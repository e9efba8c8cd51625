/*
 * Encodes text as quoted-printable line by line and decodes it back. encodeQuotedPrintable cuts
 * the input at CR LF, a lone CR or a lone LF, and joins the encoded lines with CR LF. For each
 * line, encodeLine decides which bytes stay literal and where soft breaks go, tracking the output
 * column. decodeQuotedPrintable makes one pass with no line state.
 */
#include "src/share/smtp/quoted_printable.h"

namespace {

// Encoded lines stay within 76 characters, the soft break's "=" included.
constexpr std::size_t kMaxEncodedLine = 76;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// -1 marks a byte that is not a hex digit; lowercase digits are accepted when reading, though
// encoding writes uppercase.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void encodeLine(std::string& out, std::string_view line) {
    std::size_t column = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        auto byte = static_cast<unsigned char>(line[i]);
        bool last = i + 1 == line.size();
        // A blank stays literal only when another byte follows it on the line, so "a b " becomes
        // "a b=20" and no line ends in a bare blank.
        bool literal = (byte >= 33 && byte <= 126 && byte != '=') || ((byte == ' ' || byte == '\t') && !last);
        std::size_t width = literal ? 1 : 3;
        // Room for the "=" of a soft break, unless this is the line's last token.
        if (column + width > (last ? kMaxEncodedLine : kMaxEncodedLine - 1)) {
            // Example: at column 74, an "=C3" that is not the line's last token would reach 77,
            // past 75, so the soft break comes first and the token starts the next line.
            out += "=\r\n";
            column = 0;
        }
        if (literal) {
            out += char(byte);
        } else {
            out += '=';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0xF];
        }
        column += width;
    }
}

}  // namespace

std::string encodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            encodeLine(out, text.substr(start));
            break;
        }
        encodeLine(out, text.substr(start, end - start));
        out += "\r\n";
        // A CR directly followed by LF counts as one line end and skips two bytes; a lone CR or LF
        // skips one, so "a\r\rb" gives "a\r\n\r\nb".
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return out;
}

std::string decodeQuotedPrintable(std::string_view encoded) {
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c != '=') {
            out += c;
        } else if (encoded.substr(i + 1, 2) == "\r\n") {
            i += 2;  // a soft break
        } else if (i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 && hexValue(encoded[i + 2]) >= 0) {
            out += char(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}
