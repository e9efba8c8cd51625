#include "src/app/feeds/feed_document_building.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/text_encoding_decision.h"
#include "platform/foundation/xml_input_limits.h"

namespace {

std::string_view asText(const platform::Data& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

bool isEmptyDocument(const std::shared_ptr<CXMLDocument>& doc) { return !doc || doc->childCount() == 0; }

bool isInUnitsOfTwoOrFour(platform::WebEncoding encoding) {
    using enum platform::WebEncoding;
    return encoding == UTF16BE || encoding == UTF16LE || encoding == UTF32BE || encoding == UTF32LE;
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

// One reading, in the encoding decided: text in another encoding than UTF-8 is converted
// to UTF-8 here, once, so the checks before libxml2 read the bytes it reads. `refusal` is
// set when the document was refused.
std::shared_ptr<CXMLDocument> readingIn(const platform::Data& body, const platform::TextEncodingDecision& decision,
                                        platform::Error* refusal) {
    if (body.size() <= decision.markBytes) return nullptr;
    if (decision.isUTF8AsItCame())
        return decision.markBytes == 0
                   ? documentOfUTF8(body, refusal)
                   : documentOfUTF8(platform::Data(body.begin() + decision.markBytes, body.end()), refusal);
    std::string utf8 = platform::decodedText(asText(body), decision);
    // A mark the conversion kept (UTF-8's under a UTF-8 mark) would stand before the declaration.
    std::string_view text = utf8;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (text.empty()) return nullptr;
    return documentOfUTF8(platform::Data(text.begin(), text.end()), refusal);
}

}  // namespace

std::shared_ptr<CXMLDocument> buildFeedDocument(const platform::Data& body, std::string_view replyCharset,
                                                platform::Error* refusal) {
    platform::Error::clear(refusal);
    std::optional<platform::TextEncodingDecision> decided = platform::feedTextEncoding(asText(body), replyCharset);
    if (!decided) return nullptr;
    platform::Error refused;
    std::shared_ptr<CXMLDocument> doc = readingIn(body, *decided, &refused);
    // Text in UTF-16 that neither a mark nor a declaration announced reads as nothing in
    // single bytes: read again in the order its zero bytes show.
    if (isEmptyDocument(doc) && !refused.isSet() && !isInUnitsOfTwoOrFour(decided->encoding)) {
        auto layout = platform::utf16Layout(body);
        doc = readingIn(body,
                        {layout.byteOrder == platform::StringEncoding::UTF16BigEndian ? platform::WebEncoding::UTF16BE
                                                                                      : platform::WebEncoding::UTF16LE},
                        &refused);
    }
    platform::Error::set(refusal, refused);
    return doc;
}
