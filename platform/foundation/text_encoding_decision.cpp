#include "platform/foundation/text_encoding_decision.h"

#include "platform/foundation/html_meta_charset.h"
#include "platform/foundation/named_encoding_converter.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/xml_readable_text.h"

namespace platform {

namespace {

std::optional<TextEncodingDecision> byteOrderMark(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return TextEncodingDecision{WebEncoding::UTF8, 3};
    if (bytes.starts_with("\xFE\xFF")) return TextEncodingDecision{WebEncoding::UTF16BE, 2};
    if (bytes.starts_with("\xFF\xFE")) return TextEncodingDecision{WebEncoding::UTF16LE, 2};
    return std::nullopt;
}

// A label found in text read in single bytes cannot name an encoding of two: the text is
// not in it.
WebEncoding asReadInSingleBytes(WebEncoding encoding) {
    if (encoding == WebEncoding::UTF16BE || encoding == WebEncoding::UTF16LE) return WebEncoding::UTF8;
    return encoding == WebEncoding::XUserDefined ? WebEncoding::Windows1252 : encoding;
}

TextEncodingDecision utf8OrWindows1252(std::string_view bytes) {
    bool valid = isValidUTF8(bytes);
    return {valid ? WebEncoding::UTF8 : WebEncoding::Windows1252, 0, valid};
}

// Whether any character beyond ASCII in the bytes is valid UTF-8.
bool holdsAUTF8Character(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto lead = std::uint8_t(bytes[i]);
        if (lead < 0xC2 || lead > 0xF4) continue;
        std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length <= bytes.size() && isValidUTF8(bytes.substr(i, length))) return true;
    }
    return false;
}

// Whether the XML declaration the text starts with reads as itself in the encoding it
// names: a name outside the web's table is taken only then, so that a single-byte text
// naming an encoding of two or four bytes, or an EBCDIC code page, is not read in it.
bool declarationReadsAsItself(std::string_view text, std::string_view name) {
    constexpr std::size_t kDeclarationBytes = 1024;
    std::size_t end = text.find("?>");
    std::string_view declaration = text.substr(0, end == std::string_view::npos ? kDeclarationBytes : end + 2);
    return decodedInNamedEncoding(declaration, name) == declaration;
}

}  // namespace

TextEncodingDecision pageTextEncoding(std::string_view bytes, std::string_view replyCharset) {
    if (auto marked = byteOrderMark(bytes)) return *marked;
    if (auto given = webEncodingForLabel(replyCharset)) return {*given};
    if (auto named = encodingNamedByMetaElement(bytes)) return {*named};
    std::string_view first = bytes.substr(0, 4);
    if (first.find('\0') != std::string_view::npos)
        return {first[0] != '\0' ? WebEncoding::UTF16LE : WebEncoding::UTF16BE};
    return utf8OrWindows1252(bytes);
}

std::optional<TextEncodingDecision> feedTextEncoding(std::string_view bytes, std::string_view replyCharset) {
    std::size_t start = bytes.find_first_not_of(" \t\r\n");
    XMLEncodingStart named = xmlEncodingStart(start == std::string_view::npos ? bytes : bytes.substr(start));
    if (named.isUnreadable) return std::nullopt;
    TextEncodingDecision decision;
    std::optional<WebEncoding> declared = named.isDeclared ? webEncodingForLabel(named.name) : std::nullopt;
    if (declared) {
        decision.encoding = asReadInSingleBytes(*declared);
    } else if (named.isDeclared && declarationReadsAsItself(bytes.substr(start), named.name)) {
        decision.namedEncoding = named.name;
        return decision;
    } else if (!named.name.empty() && !named.isDeclared) {
        // A mark or the first bytes of UTF-16 or UTF-32, which are no web encoding.
        decision.markBytes = start + named.markBytes;
        decision.encoding = named.name == "UTF-32BE"   ? WebEncoding::UTF32BE
                            : named.name == "UTF-32LE" ? WebEncoding::UTF32LE
                                                       : webEncodingForLabel(named.name).value_or(WebEncoding::UTF8);
    } else if (auto given = webEncodingForLabel(replyCharset)) {
        decision.encoding = *given;
    } else {
        return utf8OrWindows1252(bytes);
    }
    if (decision.encoding != WebEncoding::UTF8) return decision;
    std::string_view text = bytes.substr(decision.markBytes);
    decision.isValidUTF8 = isValidUTF8(text);
    if (!*decision.isValidUTF8 && !holdsAUTF8Character(text)) decision.encoding = WebEncoding::Windows1252;
    return decision;
}

std::optional<TextEncodingDecision> scriptTextEncoding(std::string_view bytes, std::string_view replyCharset) {
    if (auto marked = byteOrderMark(bytes)) return marked;
    if (auto given = webEncodingForLabel(replyCharset)) return TextEncodingDecision{*given};
    return std::nullopt;
}

std::string decodedText(std::string_view bytes, const TextEncodingDecision& decision) {
    if (!decision.namedEncoding.empty())
        if (auto text = decodedInNamedEncoding(bytes.substr(decision.markBytes), decision.namedEncoding)) return *text;
    return decodeWebText(bytes.substr(decision.markBytes), decision.encoding);
}

}  // namespace platform
