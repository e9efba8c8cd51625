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

}  // namespace testsupport
