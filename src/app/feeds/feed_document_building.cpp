#include "src/app/feeds/feed_document_building.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/ascii_keeping_encodings.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/xml_input_limits.h"
#include "platform/foundation/xml_readable_text.h"

namespace {

constexpr std::string_view kUTF8Mark = "\xEF\xBB\xBF";

std::string_view asText(const platform::Data& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

bool isEmptyDocument(const std::shared_ptr<CXMLDocument>& doc) { return !doc || doc->childCount() == 0; }

bool keepsASCII(platform::StringEncoding encoding) {
    return platform::charsetKeepsASCII(platform::ianaCharsetNameForEncoding(encoding));
}

// The encoding the body's first bytes name (xmlReadableText's reading of a byte-order mark,
// the first bytes of UTF-16 or UTF-32, or the declaration). Blanks before the declaration,
// which servers that print feeds often leave, do not hide it.
std::optional<platform::StringEncoding> namedEncoding(std::string_view body) {
    std::size_t start = body.find_first_not_of(" \t\r\n");
    return platform::xmlEncodingNamedByBytes(start == std::string_view::npos ? body : body.substr(start));
}

bool isRefusal(const platform::Error& error) {
    return error.domain == kCXMLErrorDomain && (error.code == platform::kXMLEntitySubstitutionError ||
                                                error.code == platform::kXMLTooManyAttributesError ||
                                                error.code == platform::kXMLTooManyNamesError ||
                                                error.code == platform::kXMLTooManyNamespacesError);
}

std::shared_ptr<CXMLDocument> documentOfUTF8(const platform::Data& text, platform::Error* refusal) {
    platform::Error error;
    auto document = CXMLDocument::createWithDataEncodingOptions(text, platform::StringEncoding::UTF8, 0, &error);
    if (isRefusal(error)) platform::Error::set(refusal, error);
    return document;
}

// One reading, where `knownUTF8` is what isValidUTF8 answered for the whole body when the
// caller asked already: a megabyte's check is not free. Text in another encoding is
// converted to UTF-8 here, once, so the bytes that decide whether the reading is valid are
// those the document is read from. `refusal` is set when the document was refused.
std::shared_ptr<CXMLDocument> readingInEncoding(const platform::Data& body, platform::StringEncoding encoding,
                                                std::optional<bool> knownUTF8, platform::Error* refusal = nullptr) {
    if (body.empty()) return nullptr;
    std::string_view text = asText(body);
    if (encoding == platform::StringEncoding::UTF8) {
        bool valid = knownUTF8 ? *knownUTF8 : platform::isValidUTF8(text);
        return valid ? documentOfUTF8(body, refusal) : nullptr;
    }
    platform::StringEncoding readAs = encoding;
    if (encoding == platform::StringEncoding::UTF16) {
        // In the order its mark, or else its zero bytes, show (see utf16Layout).
        auto layout = platform::utf16Layout(body);
        readAs = layout.byteOrder;
        text.remove_prefix(layout.markLength);
    }
    std::optional<std::string> converted = platform::decodeString(text, readAs);
    if (!converted) return nullptr;
    // A mark the conversion kept (one the encoding reads as a character) would stand before
    // the declaration.
    std::string_view utf8 = *converted;
    if (utf8.starts_with(kUTF8Mark)) utf8.remove_prefix(kUTF8Mark.size());
    if (utf8.empty()) return nullptr;
    return documentOfUTF8(platform::Data(utf8.begin(), utf8.end()), refusal);
}

}  // namespace

std::shared_ptr<CXMLDocument> buildFeedDocumentWithEncoding(const platform::Data& body,
                                                            platform::StringEncoding encoding) {
    return readingInEncoding(body, encoding, std::nullopt);
}

std::shared_ptr<CXMLDocument> buildFeedDocument(const platform::Data& withMark, platform::Error* refusal) {
    platform::Error::clear(refusal);
    // A UTF-8 byte-order mark says nothing the chain needs, and read as Latin-1 it would be
    // three characters before the root element.
    const platform::Data* bodyPointer = &withMark;
    platform::Data unmarked;
    if (asText(withMark).starts_with(kUTF8Mark)) {
        unmarked.assign(withMark.begin() + 3, withMark.end());
        bodyPointer = &unmarked;
    }
    const platform::Data& body = *bodyPointer;
    const bool utf8 = platform::isValidUTF8(asText(body));
    const std::optional<platform::StringEncoding> named = namedEncoding(asText(body));
    if (utf8 && named == platform::StringEncoding::UTF8)
        return readingInEncoding(body, platform::StringEncoding::UTF8, utf8, refusal);

    std::vector<platform::StringEncoding> chain;
    if (named && !keepsASCII(*named)) chain.push_back(*named);
    auto arabic = platform::decodeString(asText(body), platform::StringEncoding::WindowsCP1256);
    if (arabic && platform::containsString(*arabic, "encoding=\"windows-1256\"", platform::CaseInsensitiveSearch))
        chain.push_back(platform::StringEncoding::WindowsCP1256);
    else
        chain.push_back(platform::StringEncoding::UTF8);
    if (named) chain.push_back(*named);
    chain.insert(chain.end(), {platform::StringEncoding::ISOLatin1, platform::StringEncoding::UTF16,
                               platform::StringEncoding::ASCII});

    platform::Error refused;
    std::shared_ptr<CXMLDocument> doc;
    std::vector<platform::StringEncoding> tried;
    for (platform::StringEncoding encoding : chain) {
        if (std::find(tried.begin(), tried.end(), encoding) != tried.end()) continue;
        tried.push_back(encoding);
        doc = readingInEncoding(body, encoding, utf8, &refused);
        if (!isEmptyDocument(doc) || refused.isSet()) break;
    }
    platform::Error::set(refusal, refused);
    return doc;
}
