// What libxml2 itself keeps of a document's names: the strings its dictionary gains while it
// reads the text as one of the readers here reads it. The name census (xml_name_census.h)
// must never count fewer; its test and its fuzz target hold it to this.
#pragma once

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace testsupport {

// Entities as the event parser looks them up: external ones hidden, so that nothing is read
// from outside the document.
inline xmlEntityPtr internalEntity(void* context, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetEntity(context, name);
    return entity && entity->etype != XML_INTERNAL_GENERAL_ENTITY && entity->etype != XML_INTERNAL_PREDEFINED_ENTITY
               ? nullptr
               : entity;
}
inline xmlEntityPtr internalParameterEntity(void* context, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetParameterEntity(context, name);
    return entity && entity->etype != XML_INTERNAL_PARAMETER_ENTITY ? nullptr : entity;
}

// The events of the event parser (platform/foundation/xml_parser.cpp) that reach libxml2's
// own bookkeeping: the document the internal subset lives in, and its declarations.
inline xmlSAXHandler eventParserEvents() {
    xmlSAXHandler events;
    std::memset(&events, 0, sizeof events);
    events.initialized = XML_SAX2_MAGIC;
    events.startDocument = xmlSAX2StartDocument;
    events.internalSubset = xmlSAX2InternalSubset;
    events.entityDecl = xmlSAX2EntityDecl;
    events.attributeDecl = xmlSAX2AttributeDecl;
    events.elementDecl = xmlSAX2ElementDecl;
    events.getEntity = internalEntity;
    events.getParameterEntity = internalParameterEntity;
    return events;
}

// The strings libxml2's dictionary gained while it read `text` with `options`, with the
// given events (null: its own tree building).
inline std::size_t namesKept(std::string_view text, int options, const xmlSAXHandler* events) {
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(text.data(), int(text.size()));
    if (!context) return 0;
    if (events) {
        std::memcpy(context->sax, events, sizeof *events);
        context->userData = context;
    }
    xmlCtxtUseOptions(context, options);
    std::size_t before = std::size_t(xmlDictSize(context->dict));
    xmlParseDocument(context);
    std::size_t after = std::size_t(xmlDictSize(context->dict));
    if (context->myDoc) xmlFreeDoc(context->myDoc);
    xmlFreeParserCtxt(context);
    return after - before;
}

// What libxml2's dictionary gains while the document model reads `text` with `options` (with
// XML_PARSE_RECOVER: a strict read reads on past its first error with its reports off) that no
// element report shows: the strings gained between two reported elements (and after the
// last), less those the reported element may account for (its name, attributes and
// declarations, each as a prefix, a local part and the whole, and one attribute it dropped),
// and those of the end tags in between; summed over the read.
inline std::size_t namesKeptUnreported(std::string_view text, int options) {
    struct Stretch {
        std::size_t atLastReport = 0;
        std::size_t ends = 0;
        std::size_t unreported = 0;
        static Stretch& of(void* context) { return *static_cast<Stretch*>(static_cast<xmlParserCtxtPtr>(context)->_private); }
        static std::size_t kept(void* context) {
            return std::size_t(xmlDictSize(static_cast<xmlParserCtxtPtr>(context)->dict));
        }
        void close(std::size_t now, std::size_t reported) {
            std::size_t gained = now - atLastReport, allowed = reported + 3 * ends;
            if (gained > allowed) unreported += gained - allowed;
            atLastReport = now;
            ends = 0;
        }
    };
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) return 0;
    Stretch stretch;
    context->_private = &stretch;
    context->sax->startElementNs = [](void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                                      int namespaces, const xmlChar** declarations, int attributes, int defaulted,
                                      const xmlChar** values) {
        Stretch::of(user).close(Stretch::kept(user), 3 * std::size_t(2 + attributes + 2 * namespaces));
        xmlSAX2StartElementNs(user, localName, prefix, uri, namespaces, declarations, attributes, defaulted, values);
    };
    context->sax->endElementNs = [](void* user, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
        ++Stretch::of(user).ends;
        xmlSAX2EndElementNs(user, localName, prefix, uri);
    };
    stretch.atLastReport = std::size_t(xmlDictSize(context->dict));
    xmlDocPtr doc = xmlCtxtReadMemory(context, text.data(), int(text.size()), nullptr, nullptr, options);
    stretch.close(std::size_t(xmlDictSize(context->dict)), 0);
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(context);
    return stretch.unreported;
}

}  // namespace testsupport
