#include "src/app/feeds/feed_document_building.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/strings.h"
#include "platform/foundation/xml_input_limits.h"
#include "src/formats/regex_string.h"

namespace {

constexpr const char* kDeclaredEncodingPattern = "<?xml.*?encoding=[\"'](.*?)[\"']";

std::string_view asText(const platform::Data& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

bool isEmptyDocument(const std::shared_ptr<CXMLDocument>& doc) { return !doc || doc->childCount() == 0; }

// The encoding the XML declaration names. The declaration is the document's first tag, so
// only the text up to the first ">" is searched: the lazy pattern run over a whole body
// that declares no encoding goes back over the rest of the body from every "xml" in it
// (a megabyte with a thousand of them took seconds).
constexpr std::size_t kDeclarationSearchLimit = 4096;

std::string declaredEncoding(std::string_view utf8Body) {
    std::string_view head = utf8Body.substr(0, std::min(utf8Body.find('>'), kDeclarationSearchLimit));
    std::string flat;
    flat.reserve(head.size() + 1);
    for (char c : head)
        if (c != '\n' && c != '\r') flat += c;
    return stringByMatchingCapture(flat, kDeclaredEncodingPattern, 1).value_or("");
}

bool isRefusal(const platform::Error& error) {
    return error.domain == kCXMLErrorDomain && (error.code == platform::kXMLEntitySubstitutionError ||
                                                error.code == platform::kXMLTooManyAttributesError ||
                                                error.code == platform::kXMLTooManyNamesError ||
                                                error.code == platform::kXMLTooManyNamespacesError);
}

// One reading, where `knownUTF8` is what isValidUTF8 answered for the whole body when the
// caller asked already: a megabyte's check is not free. `refusal` is set when the
// document was refused.
std::shared_ptr<CXMLDocument> readingInEncoding(const platform::Data& body, platform::StringEncoding encoding,
                                                std::optional<bool> knownUTF8, platform::Error* refusal = nullptr) {
    if (body.empty()) return nullptr;
    std::string_view text = asText(body);
    platform::StringEncoding readAs = encoding;
    if (encoding == platform::StringEncoding::UTF16) {
        // Read in the order the document builder will read it (see utf16Layout).
        auto layout = platform::utf16Layout(body);
        readAs = layout.byteOrder;
        text.remove_prefix(layout.markLength);
    }
    bool readable = encoding != platform::StringEncoding::UTF8 ? platform::decodeString(text, readAs).has_value()
                    : knownUTF8                                 ? *knownUTF8
                                                                : platform::isValidUTF8(text);
    if (!readable) return nullptr;
    platform::Error error;
    auto document = CXMLDocument::createWithDataEncodingOptions(body, encoding, 0, &error);
    if (isRefusal(error)) platform::Error::set(refusal, error);
    return document;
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
    if (asText(withMark).starts_with("\xEF\xBB\xBF")) {
        unmarked.assign(withMark.begin() + 3, withMark.end());
        bodyPointer = &unmarked;
    }
    const platform::Data& body = *bodyPointer;
    const bool utf8 = platform::isValidUTF8(asText(body));
    std::string declared;
    if (utf8) declared = declaredEncoding(asText(body));
    if (declared == "UTF-8" || declared == "utf-8")
        return readingInEncoding(body, platform::StringEncoding::UTF8, utf8, refusal);

    platform::Error refused;
    std::shared_ptr<CXMLDocument> doc;
    auto arabic = platform::decodeString(asText(body), platform::StringEncoding::WindowsCP1256);
    if (arabic && platform::containsString(*arabic, "encoding=\"windows-1256\"", platform::CaseInsensitiveSearch))
        doc = readingInEncoding(body, platform::StringEncoding::WindowsCP1256, std::nullopt, &refused);
    else
        doc = readingInEncoding(body, platform::StringEncoding::UTF8, utf8, &refused);

    for (auto retry : {platform::StringEncoding::ISOLatin1, platform::StringEncoding::UTF16,
                       platform::StringEncoding::ASCII}) {
        if (!isEmptyDocument(doc) || refused.isSet()) break;
        doc = readingInEncoding(body, retry, std::nullopt, &refused);
    }
    platform::Error::set(refusal, refused);
    return doc;
}
