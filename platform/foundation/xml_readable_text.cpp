#include "platform/foundation/xml_readable_text.h"

#include <algorithm>

#include "platform/foundation/ascii.h"
#include "platform/foundation/ascii_keeping_encodings.h"

namespace platform {
namespace {

// Far more than any declaration takes: the declaration is looked for no further.
constexpr std::size_t kDeclarationBytes = 1024;

}  // namespace

XMLEncodingStart xmlEncodingStart(std::string_view text) {
    struct Start {
        std::string_view bytes;
        const char* name;
        std::size_t markBytes;
    };
    static const Start kStarts[] = {
        {{"\xEF\xBB\xBF", 3}, "UTF-8", 3},
        {{"\x00\x00\xFE\xFF", 4}, "UTF-32BE", 4},
        {{"\xFF\xFE\x00\x00", 4}, "UTF-32LE", 4},
        {{"\xFE\xFF", 2}, "UTF-16BE", 2},
        {{"\xFF\xFE", 2}, "UTF-16LE", 2},
        {{"\x00\x00\x00\x3C", 4}, "UTF-32BE", 0},
        {{"\x3C\x00\x00\x00", 4}, "UTF-32LE", 0},
        {{"\x00\x3C\x00\x3F", 4}, "UTF-16BE", 0},
        {{"\x3C\x00\x3F\x00", 4}, "UTF-16LE", 0},
        // "<?xm" in EBCDIC: the declaration, itself in EBCDIC, names the code page.
        // Not read: which one it is, the checks cannot tell without reading it.
        {{"\x4C\x6F\xA7\x94", 4}, nullptr, 0},
    };
    for (const Start& s : kStarts)
        if (text.starts_with(s.bytes)) return s.name ? XMLEncodingStart{s.name, s.markBytes} : XMLEncodingStart{{}, 0, true};
    if (!text.starts_with("<?xml")) return {{}, 0};
    std::string_view declaration = text.substr(0, std::min(text.find("?>"), kDeclarationBytes));
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {{}, 0};
    std::size_t i = at + 8;
    auto skipBlanks = [&] {
        while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\n' ||
                                          declaration[i] == '\r'))
            ++i;
    };
    skipBlanks();
    if (i >= declaration.size() || declaration[i] != '=') return {{}, 0};
    ++i;
    skipBlanks();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {{}, 0};
    std::size_t end = declaration.find(declaration[i], i + 1);
    if (end == std::string_view::npos) return {{}, 0};
    std::string name(declaration.substr(i + 1, end - i - 1));
    // A reader that started in single bytes cannot go on in two: it reads on as it began.
    std::string lower = asciiLowercase(name);
    if (lower == "utf-16" || lower == "utf16") return {{}, 0};
    return {name, 0, false, true};
}

XMLReadableText xmlReadableText(std::string_view document, std::optional<StringEncoding> known) {
    XMLReadableText text;
    std::optional<StringEncoding> encoding = known;
    std::size_t markBytes = 0;
    if (encoding) {
        if (charsetKeepsASCII(ianaCharsetNameForEncoding(*encoding))) return text;
        if (*encoding == StringEncoding::UTF16) {
            // In the order the bytes have: what a reader told plain "UTF-16" takes.
            auto layout = utf16Layout(std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
            encoding = layout.byteOrder;
            markBytes = layout.markLength;
        }
    } else {
        XMLEncodingStart named = xmlEncodingStart(document);
        if (named.isUnreadable) {
            text.isUnreadable = true;
            return text;
        }
        if (named.name.empty() || charsetKeepsASCII(named.name)) return text;
        encoding = encodingForIANACharsetName(named.name);
        markBytes = named.markBytes;
    }
    std::optional<std::string> converted = encoding ? decodeString(document.substr(markBytes), *encoding) : std::nullopt;
    if (!converted) {
        text.isUnreadable = true;
        return text;
    }
    // A mark the conversion kept would stand before the declaration.
    if (std::string_view(*converted).starts_with("\xEF\xBB\xBF")) converted->erase(0, 3);
    text.converted = std::move(*converted);
    text.isConverted = true;
    return text;
}

}  // namespace platform
