#include <libxml/SAX2.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <optional>

#include "platform/foundation/exception.h"
#include "platform/foundation/file_system.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/format.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/xml_input_limits.h"
#include "platform/foundation/xml_readable_text.h"
#include "platform/net/whole_resource.h"
#include "src/formats/xml_document.h"
#include "src/formats/xml_entity_substitution.h"
#include "src/formats/xml_wrapper_registry.h"

namespace {

// Recover what can be recovered from a damaged document, without warnings. Entities are
// never substituted and no DTD is loaded; nothing is fetched from the network, and
// libxml2's own messages stay off the standard error. The tree keeps its own copies of
// names and text: sharing the parser's dictionary would add every short text, short
// attribute value and ID to it, and a document of many distinct ones would cost the square
// of their number (xml_name_census.h counts names only).
constexpr int kDataParseOptions =
    XML_PARSE_RECOVER | XML_PARSE_NOWARNING | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NODICT;
constexpr int kStringParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NODICT;

std::shared_ptr<CXMLDocument> fail(platform::Error* error, long code) {
    platform::Error::set(error, platform::Error(kCXMLErrorDomain, code));
    return nullptr;
}

void setRefusal(const platform::XMLInputRefusal& refusal, platform::Error* error) {
    platform::Error::set(error, platform::Error::withDescription(kCXMLErrorDomain, refusal.code, refusal.description));
}

// What stops libxml2's read of a document partway: the namespace declarations in scope, and
// its distinct names (xml_input_limits.h). The census of names is taken only when the read
// keeps many, as it reports each element (libxml2's dictionary and its tables of IDs, which
// slow as the dictionary does), so a real document never pays for it.
struct ReadBounds {
    std::string_view text;
    bool namesCounted = false;  // the census was taken (or needs no taking)
    std::optional<platform::XMLInputRefusal> stop;
};

// Sets the error when the text holds a tag of more attributes, or more distinct names, than
// any real document: libxml2's time would grow with their square. A strict read that meets
// an error reads on with its reports turned off, so it cannot watch the names it keeps: it
// takes the census first.
bool refusedBeforeParsing(ReadBounds& bounds, bool strict, platform::Error* error) {
    std::optional<platform::XMLInputRefusal> refusal;
    if (strict) {
        refusal = platform::xmlInputRefusal(bounds.text);
        bounds.namesCounted = true;
    } else {
        refusal = platform::xmlInputRefusalWatchingNames(bounds.text, bounds.namesCounted);
    }
    if (!refusal) return false;
    setRefusal(*refusal, error);
    return true;
}

std::size_t entriesOf(void* table) { return table ? std::size_t(xmlHashSize(static_cast<xmlHashTablePtr>(table))) : 0; }

// Takes the census once libxml2 keeps many names; the refusal, if it refuses the text, is
// where the read stops.
void countNamesIfMany(const xmlParserCtxt& context, ReadBounds& bounds) {
    if (bounds.namesCounted) return;
    const std::size_t many = platform::kXMLNamesKeptBeforeCensus;
    const xmlDoc* doc = context.myDoc;
    if (std::size_t(xmlDictSize(context.dict)) <= many &&
        (!doc || (entriesOf(doc->ids) <= many && entriesOf(doc->refs) <= many)))
        return;
    bounds.namesCounted = true;
    bounds.stop = platform::xmlNamesRefusal(bounds.text);
}

// libxml2 keeps the namespace declarations in scope on its own stack, a (prefix, URI) pair
// each, pushed before it reports an element's start and popped after its end, so the stack
// is the scope as it nests the elements; only an element that declares some can take it past
// the bound.
void startElementWithinBounds(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                              int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                              const xmlChar** attributes) {
    auto* context = static_cast<xmlParserCtxtPtr>(user);
    ReadBounds& bounds = *static_cast<ReadBounds*>(context->_private);
    if (namespaceCount > 0 && std::size_t(context->nsNr / 2) > platform::kMostNamespacesInScope) {
        bounds.stop = platform::XMLInputRefusal{platform::kXMLTooManyNamespacesError,
                                                platform::XMLNamespaceScope::description()};
        xmlStopParser(context);
        return;
    }
    xmlSAX2StartElementNs(user, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaulted,
                          attributes);
    countNamesIfMany(*context, bounds);
    if (bounds.stop) xmlStopParser(context);
}

// libxml2's tree of the text, read as xmlReadMemory reads it; null with the error set when
// the read stopped at a bound.
xmlDocPtr readDocument(const char* encoding, int options, ReadBounds& bounds, platform::Error* error) {
    std::string_view text = bounds.text;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) return nullptr;
    context->_private = &bounds;
    context->sax->startElementNs = startElementWithinBounds;
    xmlDocPtr doc = xmlCtxtReadMemory(context, text.data(), int(text.size()), nullptr, encoding, options);
    // What libxml2 kept after the last element it reported (the end tags, a tag the text cut
    // short).
    if (!bounds.stop) countNamesIfMany(*context, bounds);
    xmlFreeParserCtxt(context);
    if (!bounds.stop) return doc;
    if (doc) xmlFreeDoc(doc);
    setRefusal(*bounds.stop, error);
    return nullptr;
}

// Frees the document and sets the error when reading its text would substitute more
// entity text than its size allows (xml_input_limits.h).
bool refusedForEntitySubstitution(xmlDocPtr doc, std::size_t documentBytes, platform::Error* error) {
    std::size_t limit = platform::xmlEntitySubstitutionLimit(documentBytes);
    if (xmlEntitySubstitutionBytes(doc, limit) <= limit) return false;
    xmlFreeDoc(doc);
    platform::Error::set(error, platform::Error::withDescription(
                                    kCXMLErrorDomain, platform::kXMLEntitySubstitutionError,
                                    platform::format("Entity substitution past the document's bound of %zu bytes", limit)));
    return true;
}

}  // namespace

std::shared_ptr<CXMLDocument> CXMLDocument::createWithDataEncodingOptions(const platform::Data& data,
                                                                          platform::StringEncoding encoding,
                                                                          unsigned, platform::Error* error) {
    ensureLibXMLInitialised();
    if (data.empty() || data.size() > std::size_t(INT_MAX)) return fail(error, -1);
    std::string_view document(reinterpret_cast<const char*>(data.data()), data.size());
    // The caller's encoding wins over the document's declaration: a declared name libxml2
    // does not know ("x-bogus", "u16") would otherwise lose a document that reads. Text in
    // UTF-16, UTF-32 or another encoding that does not keep ASCII is read as UTF-8.
    platform::XMLReadableText readable = platform::xmlReadableText(document, encoding);
    if (readable.isUnreadable) return fail(error, -1);
    std::string charset = readable.isConverted ? "UTF-8" : platform::ianaCharsetNameForEncoding(encoding);
    std::string_view text = readable.bytes(document);
    if (text.empty()) return fail(error, -1);
    const int options = charset.empty() ? kDataParseOptions : kDataParseOptions | XML_PARSE_IGNORE_ENC;
    ReadBounds bounds{text};
    if (refusedBeforeParsing(bounds, false, error)) return nullptr;
    platform::Error stopped;
    xmlDocPtr doc = readDocument(charset.empty() ? nullptr : charset.c_str(), options, bounds, &stopped);
    if (stopped.isSet()) {
        platform::Error::set(error, stopped);
        return nullptr;
    }
    if (!doc) return fail(error, -1);
    if (refusedForEntitySubstitution(doc, data.size(), error)) return nullptr;
    platform::Error::clear(error);
    return wrap(doc);
}

std::shared_ptr<CXMLDocument> CXMLDocument::createWithDataOptions(const platform::Data& data, unsigned options,
                                                                  platform::Error* error) {
    return createWithDataEncodingOptions(data, platform::StringEncoding::UTF8, options, error);
}

std::shared_ptr<CXMLDocument> CXMLDocument::createWithContentsOfURLEncodingOptions(const platform::URL& url,
                                                                                   platform::StringEncoding encoding,
                                                                                   unsigned options,
                                                                                   platform::Error* error) {
    platform::Error::clear(error);
    auto data = platform::readWholeResource(url, error);
    if (!data) return nullptr;
    return createWithDataEncodingOptions(*data, encoding, options, error);
}

std::shared_ptr<CXMLDocument> CXMLDocument::createWithContentsOfURLOptions(const platform::URL& url, unsigned options,
                                                                           platform::Error* error) {
    return createWithContentsOfURLEncodingOptions(url, platform::StringEncoding::UTF8, options, error);
}

std::shared_ptr<CXMLDocument> CXMLDocument::createWithXMLStringOptions(std::string_view xml, unsigned,
                                                                       platform::Error* error) {
    ensureLibXMLInitialised();
    if (xml.empty() || xml.size() > std::size_t(INT_MAX)) return fail(error, 1);
    // Read as the declaration says, unless the checks cannot read that encoding: then as
    // UTF-8 converted from it, or not at all.
    platform::XMLReadableText readable = platform::xmlReadableText(xml, std::nullopt);
    if (readable.isUnreadable) return fail(error, platform::kXMLUnreadableEncodingError);
    std::string_view text = readable.bytes(xml);
    if (text.empty()) return fail(error, 1);
    ReadBounds bounds{text};
    if (refusedBeforeParsing(bounds, true, error)) return nullptr;
    platform::Error stopped;
    xmlDocPtr doc = readable.isConverted
                        ? readDocument("UTF-8", kStringParseOptions | XML_PARSE_IGNORE_ENC, bounds, &stopped)
                        : readDocument(nullptr, kStringParseOptions, bounds, &stopped);
    if (stopped.isSet()) {
        platform::Error::set(error, stopped);
        return nullptr;
    }
    if (!doc) return fail(error, 1);
    if (refusedForEntitySubstitution(doc, xml.size(), error)) return nullptr;
    platform::Error::clear(error);
    return wrap(doc);
}
