/*
 * Reads an in-memory document with libxml2's SAX2 parser and turns its callbacks, through
 * XMLParser::Events, into calls on the delegate. parse() first refuses bytes it should not hand to
 * libxml2: empty, too long for libxml2's int length, in an unreadable encoding, or refused by the
 * input limits. It then builds a context, installs the handler with the XMLParser as user data,
 * sets the entity-substitution budget, parses, and frees the context and its document. fail()
 * keeps only the first error, and every callback checks failed_, so nothing reaches the delegate
 * after it. context_ is set only while xmlParseDocument runs, and lineNumber, columnNumber and
 * abortParsing rely on that.
 */
#include "platform/foundation/xml_parser.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/foundation/format.h"
#include "platform/foundation/xml_input_limits.h"
#include "platform/foundation/xml_readable_text.h"

namespace platform {
namespace {

// A null pointer becomes an empty view, so an absent default value or URI reaches the delegate as
// "".
std::string_view xmlView(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// The length comes from libxml2 because these strings are not null-terminated: character pieces,
// and attribute values that run from a start pointer to an end pointer.
std::string_view xmlView(const xmlChar* text, int length) {
    return std::string_view(reinterpret_cast<const char*>(text), std::size_t(length));
}

// Any type outside libxml2's nine attribute types is reported as an empty string.
const char* attributeTypeName(int type) {
    switch (type) {
        case XML_ATTRIBUTE_CDATA: return "CDATA";
        case XML_ATTRIBUTE_ID: return "ID";
        case XML_ATTRIBUTE_IDREF: return "IDREF";
        case XML_ATTRIBUTE_IDREFS: return "IDREFS";
        case XML_ATTRIBUTE_ENTITY: return "ENTITY";
        case XML_ATTRIBUTE_ENTITIES: return "ENTITIES";
        case XML_ATTRIBUTE_NMTOKEN: return "NMTOKEN";
        case XML_ATTRIBUTE_NMTOKENS: return "NMTOKENS";
        case XML_ATTRIBUTE_NOTATION: return "NOTATION";
        default: return "";
    }
}

// A null entity is not external, so an undeclared name goes on as undeclared rather than being
// hidden.
bool isExternal(xmlEntityPtr entity) {
    return entity && (entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                      entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY ||
                      entity->etype == XML_EXTERNAL_PARAMETER_ENTITY);
}

// The name as written: "prefix:local" or "local".
std::string_view qualified(std::string& scratch, const xmlChar* prefix, const xmlChar* local) {
    // Without a prefix, the view points into libxml2's own string. With one, it points into
    // `scratch`, which the next call overwrites, so a caller that keeps the name must copy it
    // first, as startElement does for each attribute.
    if (!prefix) return xmlView(local);
    scratch.assign(xmlView(prefix));
    scratch += ':';
    scratch.append(xmlView(local));
    return scratch;
}

}  // namespace

// This is a linear scan in which the first match in document order wins. Names are compared as
// written, so "xmlns:p" matches only when namespace processing is off.
std::optional<std::string_view> attributeValue(const XMLAttributes& attributes, std::string_view name) {
    for (const auto& [key, value] : attributes)
        if (key == name) return std::string_view(value);
    return std::nullopt;
}

// The SAX callbacks. The user data is the XMLParser, never libxml2's context: libxml2
// falls back to the document's own entity table when the user data is the context, and
// that would bypass the filter below that keeps external entities out. libxml2's own
// DTD bookkeeping (entity and attribute declarations) is called with the context.
struct XMLParser::Events {
    static XMLParser& parser(void* user) { return *static_cast<XMLParser*>(user); }
    // This is valid only during parse(), the only time libxml2 can call back.
    static xmlParserCtxtPtr context(void* user) { return static_cast<xmlParserCtxtPtr>(parser(user).context_); }

    static void startDocument(void* user) {
        // This creates the context's myDoc, which parse() frees once the parse is over.
        xmlSAX2StartDocument(context(user));  // the document the internal subset is kept in
        XMLParser& p = parser(user);
        if (p.delegate_ && !p.failed_) p.delegate_->parserDidStartDocument(p);
    }
    static void endDocument(void* user) {
        XMLParser& p = parser(user);
        // libxml2 can reach the end of the document after a recoverable error, so the end is
        // reported only for a well-formed document.
        if (p.delegate_ && !p.failed_ && context(user)->wellFormed) p.delegate_->parserDidEndDocument(p);
    }
    static void internalSubset(void* user, const xmlChar* name, const xmlChar* externalID, const xmlChar* systemID) {
        xmlSAX2InternalSubset(context(user), name, externalID, systemID);
    }
    static void entityDecl(void* user, const xmlChar* name, int type, const xmlChar* publicID, const xmlChar* systemID,
                           xmlChar* content) {
        xmlSAX2EntityDecl(context(user), name, type, publicID, systemID, content);
    }
    static void elementDecl(void* user, const xmlChar* name, int type, xmlElementContentPtr content) {
        xmlSAX2ElementDecl(context(user), name, type, content);
    }
    static void notationDecl(void* user, const xmlChar* name, const xmlChar* publicID, const xmlChar* systemID) {
        xmlSAX2NotationDecl(context(user), name, publicID, systemID);
    }
    static void unparsedEntityDecl(void* user, const xmlChar* name, const xmlChar* publicID, const xmlChar* systemID,
                                   const xmlChar* notationName) {
        xmlSAX2UnparsedEntityDecl(context(user), name, publicID, systemID, notationName);
    }
    static void attributeDecl(void* user, const xmlChar* element, const xmlChar* name, int type, int def,
                              const xmlChar* defaultValue, xmlEnumerationPtr tree) {
        XMLParser& p = parser(user);
        // The delegate sees the declaration before libxml2 stores it.
        if (p.delegate_ && !p.failed_)
            p.delegate_->parserFoundAttributeDeclaration(p, xmlView(name), xmlView(element), attributeTypeName(type),
                                                         xmlView(defaultValue));
        xmlSAX2AttributeDecl(context(user), element, name, type, def, defaultValue, tree);  // takes `tree`
    }
    // External entities are hidden: a reference to one is then undeclared, so libxml2
    // never opens it, whatever the options. libxml2 looks an entity up here each time it
    // substitutes one (nested references included, since an entity's text is parsed again
    // at each use), so this is where the document's substitution is counted.
    static xmlEntityPtr getEntity(void* user, const xmlChar* name) {
        // Once the parse has failed, every name reads as undeclared, so no further substitution is
        // made or charged.
        if (parser(user).failed_) return nullptr;
        xmlEntityPtr entity = xmlSAX2GetEntity(context(user), name);
        return isExternal(entity) || !chargeSubstitution(parser(user), entity) ? nullptr : entity;
    }
    static xmlEntityPtr getParameterEntity(void* user, const xmlChar* name) {
        if (parser(user).failed_) return nullptr;
        xmlEntityPtr entity = xmlSAX2GetParameterEntity(context(user), name);
        return isExternal(entity) || !chargeSubstitution(parser(user), entity) ? nullptr : entity;
    }
    static bool chargeSubstitution(XMLParser& p, xmlEntityPtr entity) {
        // Predefined entities and undeclared names cost nothing, and a negative length counts as
        // 0. For example, with 100 bytes left, a 30-byte entity used three times leaves 10, and a
        // fourth use fails.
        if (!entity || entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) return true;
        std::size_t length = entity->length > 0 ? std::size_t(entity->length) : 0;
        if (length <= p.entityBytesLeft_) {
            p.entityBytesLeft_ -= length;
            return true;
        }
        // Answering null as well keeps libxml2 from substituting the entity that went over the
        // budget.
        xmlStopParser(static_cast<xmlParserCtxtPtr>(p.context_));
        p.fail(kXMLEntitySubstitutionError,
               format("Entity substitution past the document's bound of %zu bytes",
                      xmlEntitySubstitutionLimit(p.data_->size())));
        return false;
    }

    static void startElement(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                             const xmlChar** attributes) {
        XMLParser& p = parser(user);
        if (p.failed_) return;
        // The depth before the increment is the new element's own depth, and a negative count is
        // clamped to 0. The check runs even without a delegate, so the limit applies to every
        // parse.
        if (!p.namespaces_.elementStarts(p.depth_++, std::size_t(std::max(namespaceCount, 0)))) {
            xmlStopParser(context(user));
            p.fail(kXMLTooManyNamespacesError, XMLNamespaceScope::description());
            return;
        }
        // One entry is pushed per element even when it maps nothing, so the pop in endElement
        // pairs with this push.
        if (p.reportPrefixes_) {
            std::vector<std::string> mapped;
            for (int i = 0; i < namespaceCount; ++i) {
                mapped.emplace_back(xmlView(namespaces[2 * i]));
                if (p.delegate_) p.delegate_->parserDidStartMappingPrefix(p, mapped.back(), xmlView(namespaces[2 * i + 1]));
            }
            p.prefixStack_.push_back(std::move(mapped));
        }
        // A delegate may have called abortParsing from a prefix report, so the failure is checked
        // again.
        if (!p.delegate_ || p.failed_) return;
        XMLAttributes& list = p.attributes_;
        list.clear();
        // With namespace processing off, the declarations come first as plain attributes. For
        // example, xmlns:a="u" becomes ("xmlns:a", "u") and xmlns="u" becomes ("xmlns", "u").
        if (!p.processNamespaces_) {
            for (int i = 0; i < namespaceCount; ++i) {
                const xmlChar* declared = namespaces[2 * i];
                std::string name = declared ? "xmlns:" + std::string(xmlView(declared)) : "xmlns";
                list.emplace_back(std::move(name), std::string(xmlView(namespaces[2 * i + 1])));
            }
        }
        for (int i = 0; i < attributeCount; ++i) {
            // The value is not null-terminated, so its length is the end pointer minus the start
            // pointer.
            const xmlChar** a = attributes + 5 * i;  // local name, prefix, URI, value start, value end
            std::string name(qualified(p.scratch_, a[1], a[0]));
            list.emplace_back(std::move(name), std::string(xmlView(a[3], int(a[4] - a[3]))));
        }
        if (p.processNamespaces_) {
            std::string qname(qualified(p.scratch_, prefix, localName));
            p.delegate_->parserDidStartElement(p, xmlView(localName), xmlView(uri), qname, list);
        } else {
            p.delegate_->parserDidStartElement(p, qualified(p.scratch_, prefix, localName), {}, {}, list);
        }
    }
    static void endElement(void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
        XMLParser& p = parser(user);
        if (p.failed_) return;
        // The guard keeps depth_ from wrapping below 0.
        if (p.depth_ > 0) --p.depth_;
        if (p.delegate_) {
            if (p.processNamespaces_) {
                std::string qname(qualified(p.scratch_, prefix, localName));
                p.delegate_->parserDidEndElement(p, xmlView(localName), xmlView(uri), qname);
            } else {
                p.delegate_->parserDidEndElement(p, qualified(p.scratch_, prefix, localName), {}, {});
            }
        }
        // Prefix mappings end after the element's end report, in the order they were declared.
        if (p.reportPrefixes_ && !p.prefixStack_.empty()) {
            std::vector<std::string> mapped = std::move(p.prefixStack_.back());
            p.prefixStack_.pop_back();
            for (const std::string& name : mapped)
                if (p.delegate_ && !p.failed_) p.delegate_->parserDidEndMappingPrefix(p, name);
        }
    }
    static void characters(void* user, const xmlChar* text, int length) {
        XMLParser& p = parser(user);
        if (p.delegate_ && !p.failed_) p.delegate_->parserFoundCharacters(p, xmlView(text, length));
    }
    static void ignorableWhitespace(void* user, const xmlChar* text, int length) {
        XMLParser& p = parser(user);
        if (p.delegate_ && !p.failed_) p.delegate_->parserFoundIgnorableWhitespace(p, xmlView(text, length));
    }
    static void structuredError(void* user, xmlErrorPtr error) {
        // Only fatal errors end the parse.
        if (!error || error->level != XML_ERR_FATAL) return;  // warnings and recoverable errors go on
        XMLParser& p = parser(user);
        if (p.failed_) return;
        std::string message = error->message ? error->message : "XML parse error";
        while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
        if (p.context_) xmlStopParser(context(user));
        p.fail(error->code, std::move(message));
    }

    static xmlSAXHandler handler() {
        xmlSAXHandler h;
        // Zeroing leaves every unset callback null. XML_SAX2_MAGIC makes libxml2 use the
        // namespace-aware startElementNs and endElementNs callbacks.
        std::memset(&h, 0, sizeof h);
        h.initialized = XML_SAX2_MAGIC;
        h.internalSubset = internalSubset;
        h.getEntity = getEntity;
        h.getParameterEntity = getParameterEntity;
        h.entityDecl = entityDecl;
        h.notationDecl = notationDecl;
        h.attributeDecl = attributeDecl;
        h.elementDecl = elementDecl;
        h.unparsedEntityDecl = unparsedEntityDecl;
        h.startDocument = startDocument;
        h.endDocument = endDocument;
        h.startElementNs = startElement;
        h.endElementNs = endElement;
        h.characters = characters;
        // CDATA sections reach the delegate as ordinary characters.
        h.cdataBlock = characters;
        h.ignorableWhitespace = ignorableWhitespace;
        h.serror = structuredError;
        return h;
    }
};

XMLParser::XMLParser(Data data) : data_(std::make_shared<const Data>(std::move(data))) {}

// A null pointer becomes empty Data, so parse() then fails with kDocumentEmptyError.
XMLParser::XMLParser(std::shared_ptr<const Data> data) : data_(data ? std::move(data) : std::make_shared<const Data>()) {}

XMLParser::~XMLParser() = default;

void XMLParser::fail(long code, std::string description) {
    // Only the first error is kept and reported, so a stop followed by libxml2's own fatal error
    // still yields one report.
    if (failed_) return;
    failed_ = true;
    error_ = Error::withDescription(kXMLParserErrorDomain, code, description);
    if (delegate_) delegate_->parserParseErrorOccurred(*this, error_);
}

// The empty-document code must match libxml2's numbering, since the other codes are libxml2's own.
static_assert(xml_parser_error::kDocumentEmptyError == XML_ERR_DOCUMENT_EMPTY);

bool XMLParser::parse() {
    // used_ is set before any check, so even a refused document uses up the parser's one parse.
    if (used_) return false;
    used_ = true;
    if (data_->empty()) {
        fail(xml_parser_error::kDocumentEmptyError, "Document is empty");
        return false;
    }
    // libxml2 takes the length as an int.
    if (data_->size() > std::size_t(INT_MAX)) {
        fail(XML_ERR_INTERNAL_ERROR, "Document is too large");
        return false;
    }
    // What the reader reads, in an encoding the checks read as it does.
    std::string_view document(reinterpret_cast<const char*>(data_->data()), data_->size());
    // Conversion can leave no bytes, which is why emptiness is checked again below.
    XMLReadableText readable = xmlReadableText(document, std::nullopt);
    if (readable.isUnreadable) {
        fail(kXMLUnreadableEncodingError, "The document's encoding is not one that can be read");
        return false;
    }
    std::string_view text = readable.bytes(document);
    if (text.empty()) {
        fail(xml_parser_error::kDocumentEmptyError, "Document is empty");
        return false;
    }
    // Refusal happens before any parsing, so an oversized or name-heavy document costs only this
    // check.
    if (auto refusal = xmlInputRefusal(text)) {
        fail(refusal->code, refusal->description);
        return false;
    }
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(text.data(), int(text.size()));
    if (!context) {
        fail(xml_parser_error::kInternalError, "The parser could not be created");
        return false;
    }
    xmlSAXHandler events = Events::handler();
    std::memcpy(context->sax, &events, sizeof events);
    // The user data is the XMLParser, not the context, so that entity lookups go through
    // getEntity's filter.
    context->userData = this;
    // The budget is derived from the original byte count, not from the converted text, and matches
    // the bound named in the error message.
    entityBytesLeft_ = xmlEntitySubstitutionLimit(data_->size());
    // Entities are replaced by their text; NONET keeps libxml2 off the network. Converted
    // text is UTF-8 whatever its declaration says.
    int options = XML_PARSE_NOENT | XML_PARSE_NONET;
    if (readable.isConverted) {
        // Converted text is already UTF-8, so any encoding declaration in it must be ignored.
        xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
        options |= XML_PARSE_IGNORE_ENC;
    }
    xmlCtxtUseOptions(context, options);
    context_ = context;
    xmlParseDocument(context);
    // A document can end not well formed without a fatal callback having failed the parse. The
    // code is then libxml2's errNo, or an internal error when errNo is 0.
    if (!failed_ && !context->wellFormed) fail(context->errNo ? context->errNo : XML_ERR_INTERNAL_ERROR, "XML parse error");
    // Clearing context_ first makes lineNumber, columnNumber and abortParsing inert once the parse
    // is over.
    context_ = nullptr;
    if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    xmlFreeParserCtxt(context);
    // After a stopped parse, entries pushed for elements that never ended remain, so they are
    // dropped here.
    prefixStack_.clear();
    attributes_.clear();
    return !failed_;
}

void XMLParser::abortParsing() {
    // Outside a parse, or after a failure, this does nothing.
    if (!context_ || failed_) return;
    xmlStopParser(static_cast<xmlParserCtxtPtr>(context_));
    fail(xml_parser_error::kDelegateAbortedParseError, "The delegate aborted the parse");
}

int XMLParser::lineNumber() const {
    // Outside a parse this answers 0.
    return context_ ? xmlSAX2GetLineNumber(context_) : 0;
}

int XMLParser::columnNumber() const {
    return context_ ? xmlSAX2GetColumnNumber(context_) : 0;
}

}  // namespace platform
