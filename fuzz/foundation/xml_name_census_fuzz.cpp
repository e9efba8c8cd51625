// Fuzzes the XML name census against what libxml2 itself keeps: for any bytes, the strings
// libxml2's dictionary gains while the document model or the event parser reads them never
// pass what the census counted (plus the few libxml2 keeps of its own), so no reading hides
// names from the bound on them. Also the census ends, on any bytes.
//   cmake --preset fuzz && cmake --build --preset fuzz --target xml_name_census_fuzz
//   scripts/fuzz xml_name_census_fuzz 60
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/foundation/xml_name_census.h"

namespace {

constexpr std::size_t kLibxml2sOwnNames = 8;

void quiet(void*, const char*, ...) {}

xmlEntityPtr internalEntity(void* context, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetEntity(context, name);
    return entity && entity->etype != XML_INTERNAL_GENERAL_ENTITY && entity->etype != XML_INTERNAL_PREDEFINED_ENTITY
               ? nullptr
               : entity;
}
xmlEntityPtr internalParameterEntity(void* context, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetParameterEntity(context, name);
    return entity && entity->etype != XML_INTERNAL_PARAMETER_ENTITY ? nullptr : entity;
}

// The strings the dictionary gained while libxml2 read the text with `options`, with the
// event parser's bookkeeping events or (null) its own tree.
std::size_t namesKept(std::string_view text, int options, bool events) {
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(text.data(), int(text.size()));
    if (!context) return 0;
    if (events) {
        xmlSAXHandler handler;
        std::memset(&handler, 0, sizeof handler);
        handler.initialized = XML_SAX2_MAGIC;
        handler.startDocument = xmlSAX2StartDocument;
        handler.internalSubset = xmlSAX2InternalSubset;
        handler.entityDecl = xmlSAX2EntityDecl;
        handler.attributeDecl = xmlSAX2AttributeDecl;
        handler.elementDecl = xmlSAX2ElementDecl;
        handler.getEntity = internalEntity;
        handler.getParameterEntity = internalParameterEntity;
        std::memcpy(context->sax, &handler, sizeof handler);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = [] {
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, quiet);
        return true;
    }();
    (void)ready;
    if (size == 0 || size > (1 << 16)) return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t counted = platform::xmlNameCensus(text, std::size_t(1) << 40);
    constexpr int kQuiet = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;
    std::size_t kept = namesKept(text, kQuiet | XML_PARSE_RECOVER | XML_PARSE_NODICT, false);
    std::size_t strict = namesKept(text, kQuiet | XML_PARSE_NODICT, false);
    std::size_t substituted = namesKept(text, kQuiet | XML_PARSE_NOENT, true);
    if (kept > counted + kLibxml2sOwnNames || strict > counted + kLibxml2sOwnNames ||
        substituted > counted + kLibxml2sOwnNames)
        std::abort();
    return 0;
}
