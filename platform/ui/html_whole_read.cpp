#include "platform/ui/html_whole_read.h"

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>

#include "platform/foundation/markup_attribute_scan.h"

namespace platform::html {

namespace {

// A look reads a clock, which costs about what a callback does: one every few dozen
// callbacks, or sooner once the parser has read on a few kilobytes since the last (tags the
// parser merges into an element it has, such as a second body, make no callback but an
// error, and each may cost it a few milliseconds).
constexpr unsigned kCallbacksPerLook = 32;
constexpr unsigned long kBytesPerLook = 4096;

struct Looks {
    const std::function<bool()>& goOn;
    xmlSAXHandler tree;  // the callbacks that build the tree, called first
    unsigned sinceLook = 0;
    unsigned long lookedAt = 0;  // bytes read at the last look
    bool stopped = false;
};

Looks& looksOf(void* context) { return *static_cast<Looks*>(static_cast<xmlParserCtxtPtr>(context)->_private); }

unsigned long bytesRead(const xmlParserCtxt& context) {
    const xmlParserInput* input = context.input;
    return input ? input->consumed + static_cast<unsigned long>(input->cur - input->base) : 0;
}

void look(void* context) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    Looks& looks = looksOf(context);
    if (looks.stopped) return;
    unsigned long read = bytesRead(*parser);
    if (++looks.sinceLook < kCallbacksPerLook && read - looks.lookedAt < kBytesPerLook) return;
    looks.sinceLook = 0;
    looks.lookedAt = read;
    if (looks.goOn && !looks.goOn()) {
        looks.stopped = true;
        xmlStopParser(parser);
    }
}

// The parser's errors come here, not to its callbacks: looked at as callbacks are.
void parseError(void* context, xmlErrorPtr error) {
    if (error && error->ctxt == context) look(context);
}

// Errors raised on this thread go to parseError while it lives (libxml2 keeps the handler
// per thread).
class ErrorsLookedAt {
public:
    explicit ErrorsLookedAt(xmlParserCtxtPtr context) : handler_(xmlStructuredError), data_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(context, parseError);
    }
    ~ErrorsLookedAt() { xmlSetStructuredErrorFunc(data_, handler_); }
    ErrorsLookedAt(const ErrorsLookedAt&) = delete;
    ErrorsLookedAt& operator=(const ErrorsLookedAt&) = delete;

private:
    xmlStructuredErrorFunc handler_;
    void* data_;
};

void startElement(void* c, const xmlChar* name, const xmlChar** attributes) {
    looksOf(c).tree.startElement(c, name, attributes);
    look(c);
}
void endElement(void* c, const xmlChar* name) {
    looksOf(c).tree.endElement(c, name);
    look(c);
}
void characters(void* c, const xmlChar* text, int length) {
    looksOf(c).tree.characters(c, text, length);
    look(c);
}
void ignorableWhitespace(void* c, const xmlChar* text, int length) {
    looksOf(c).tree.ignorableWhitespace(c, text, length);
    look(c);
}
void cdataBlock(void* c, const xmlChar* text, int length) {
    looksOf(c).tree.cdataBlock(c, text, length);
    look(c);
}
void comment(void* c, const xmlChar* text) {
    looksOf(c).tree.comment(c, text);
    look(c);
}
void processingInstruction(void* c, const xmlChar* target, const xmlChar* data) {
    looksOf(c).tree.processingInstruction(c, target, data);
    look(c);
}

}  // namespace

std::string crowdedTagRefusal() {
    return "a tag holds more than " + std::to_string(kMostAttributesInOneTag) + " attributes";
}

int pageParseOptions() {
    return HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC;
}

WholeRead readWhole(std::string_view utf8, const std::function<bool()>& goOn) {
    WholeRead read;
    if (utf8.empty()) return read;
    int size = int(std::min<std::size_t>(utf8.size(), INT_MAX));
    // What htmlReadMemory does, with the look after each of the tree's callbacks: the same
    // context, callbacks, options and encoding, so the same tree.
    xmlInitParser();
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(utf8.data(), size);
    if (!context) return read;
    Looks looks{goOn, {}};
    if (context->sax) {
        std::memcpy(context->sax, &htmlDefaultSAXHandler, sizeof(xmlSAXHandlerV1));
        looks.tree = *context->sax;
        context->_private = &looks;
        context->sax->startElement = startElement;
        context->sax->endElement = endElement;
        context->sax->characters = characters;
        context->sax->ignorableWhitespace = ignorableWhitespace;
        context->sax->cdataBlock = cdataBlock;
        context->sax->comment = comment;
        context->sax->processingInstruction = processingInstruction;
    }
    htmlCtxtUseOptions(context, pageParseOptions());
    context->html = 1;
    if (xmlCharEncodingHandlerPtr utf8Handler = xmlFindCharEncodingHandler("UTF-8")) {
        xmlSwitchToEncoding(context, utf8Handler);
        if (context->input->encoding) xmlFree(const_cast<xmlChar*>(context->input->encoding));
        context->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
    }
    {
        ErrorsLookedAt errors(context);
        htmlParseDocument(context);
    }
    read.doc = context->myDoc;
    context->myDoc = nullptr;
    if (context->dictNames && read.doc && read.doc->dict == context->dict) context->dict = nullptr;
    xmlFreeParserCtxt(context);
    read.stopped = looks.stopped;
    return read;
}

}  // namespace platform::html
