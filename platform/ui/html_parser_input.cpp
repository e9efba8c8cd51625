#include "platform/ui/html_parser_input.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/foundation/string_encoding.h"

namespace platform::html {

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Encodings whose bytes below 0x80 are always those ASCII characters: their multi-byte
// characters are made of bytes of 0x80 and more, or (Shift_JIS, GBK, Big5) of trail bytes
// of 0x40 and more, above every character that markup is made of.
bool keepsASCII(std::string_view name) {
    static const char* const kPrefixes[] = {
        "utf-8",     "utf8",     "us-ascii", "ascii",     "iso-8859-", "iso8859", "iso_8859", "latin",
        "windows-125", "cp125",  "x-cp125",  "shift_jis", "shift-jis", "sjis",    "x-sjis",   "windows-31j",
        "ms_kanji",  "euc-",     "x-euc",    "gb2312",    "gbk",       "gb18030", "big5",     "koi8",
        "macintosh", "x-mac-",   "tis-620",  "windows-874",
    };
    std::string n = lowered(name);
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](const char* prefix) { return n.rfind(prefix, 0) == 0; });
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// What the parser, told no encoding, would read from the bytes alone before any meta
// element: a byte-order mark, or a first four bytes that look like "<?xm" in UTF-16,
// UTF-32 or EBCDIC. Empty when the bytes say nothing.
std::string encodingTheBytesSuggest(std::string_view html) {
    if (startsWith(html, "\xEF\xBB\xBF")) return "UTF-8";
    if (startsWith(html, "\xFF\xFE")) return "UTF-16LE";
    if (startsWith(html, "\xFE\xFF")) return "UTF-16BE";
    std::string_view first = html.substr(0, 4);
    // Zero bytes: the high halves of ASCII characters in UTF-16 (or UTF-32), whose side
    // tells the byte order.
    if (first.find('\0') != std::string_view::npos) return first[0] != '\0' ? "UTF-16LE" : "UTF-16BE";
    if (first == "\x4C\x6F\xA7\x94") return "IBM037";
    return {};
}

// The first character set the page names in a "charset=" (a meta element's, wherever it
// stands) that does not keep ASCII as ASCII; nullopt when all it names do.
std::optional<std::string> declaredEncodingThatChangesASCII(std::string_view html) {
    std::string text = lowered(html);
    for (std::size_t at = text.find("charset"); at != std::string::npos; at = text.find("charset", at + 1)) {
        std::size_t i = at + 7;
        auto skipBlanks = [&] {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        };
        skipBlanks();
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        skipBlanks();
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
        std::size_t end = i;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                                     text[end] == '_' || text[end] == '.' || text[end] == ':'))
            ++end;
        if (end > i && !keepsASCII(text.substr(i, end - i))) return text.substr(i, end - i);
    }
    return std::nullopt;
}

}  // namespace

ParserInput parserInputFor(std::string_view html, const std::string& encoding) {
    ParserInput input;
    std::string source = encoding;
    if (source.empty()) {
        source = encodingTheBytesSuggest(html);
        if (source.empty()) {
            if (auto declared = declaredEncodingThatChangesASCII(html)) source = *declared;
            else return input;  // the parser reads the bytes and their meta elements as before
        }
    }
    if (keepsASCII(source)) {
        input.encoding = source;
        return input;
    }
    input.ignoreDeclaredEncoding = true;
    input.encoding = "UTF-8";
    auto known = encodingForIANACharsetName(source);
    std::optional<std::string> text = known ? decodeString(html, *known) : std::nullopt;
    if (text) {
        input.converted = std::move(*text);
        input.isConverted = true;
    }
    return input;
}

}  // namespace platform::html
