#include "platform/ui/html_parse_in_slices.h"

#include <libxml/HTMLparser.h>
#include <libxml/encoding.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <climits>

namespace platform::html {

_xmlDoc* parseInSlices(std::string_view bytes, const char* encoding, int options, const std::function<bool()>& goOn,
                       std::size_t sliceBytes) {
    if (bytes.size() > std::size_t(INT_MAX)) return nullptr;
    sliceBytes = std::clamp<std::size_t>(sliceBytes, 1, std::size_t(INT_MAX));
    htmlParserCtxtPtr context = htmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_NONE);
    if (!context) return nullptr;
    htmlCtxtUseOptions(context, options);
    if (encoding) {
        if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding)) {
            xmlSwitchToEncoding(context, handler);
            // Recorded as the document's encoding, as a parse told it up front records it.
            if (context->input->encoding) xmlFree(const_cast<xmlChar*>(context->input->encoding));
            context->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(encoding));
        }
    }
    for (std::size_t at = 0; at < bytes.size(); at += sliceBytes) {
        if (at > 0 && goOn && !goOn()) break;
        std::size_t length = std::min(sliceBytes, bytes.size() - at);
        htmlParseChunk(context, bytes.data() + at, int(length), 0);
    }
    htmlParseChunk(context, nullptr, 0, 1);
    xmlDocPtr doc = context->myDoc;
    context->myDoc = nullptr;
    htmlFreeParserCtxt(context);
    return doc;
}

}  // namespace platform::html
