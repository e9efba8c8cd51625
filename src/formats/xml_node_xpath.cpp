#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <memory>
#include <string>
#include <utility>

#include "src/formats/xml_node.h"
#include "src/formats/xml_wrapper_registry.h"

namespace {

// Errors of an expression that does not evaluate end as an empty result, not as text on
// the standard error.
void ignoreXPathError(void*, xmlErrorPtr) {}

struct ContextFree {
    void operator()(xmlXPathContextPtr c) const { xmlXPathFreeContext(c); }
};
struct ObjectFree {
    void operator()(xmlXPathObjectPtr o) const { xmlXPathFreeObject(o); }
};

CXMLNodes evaluate(xmlNodePtr node, std::string_view xpath, const platform::Dictionary* mappings) {
    ensureLibXMLInitialised();
    std::unique_ptr<xmlXPathContext, ContextFree> context(xmlXPathNewContext(node->doc));
    if (!context) return {};
    context->node = node;
    context->error = ignoreXPathError;
    if (mappings) {
        for (const auto& [prefix, uri] : *mappings) {
            const platform::ValueString* href = uri.stringIf();
            if (!href) continue;
            xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>(prefix.c_str()),
                               reinterpret_cast<const xmlChar*>(href->c_str()));
        }
    }
    std::string expression(xpath);
    std::unique_ptr<xmlXPathObject, ObjectFree> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context.get()));
    if (!result || result->type != XPATH_NODESET || !result->nodesetval) return {};
    CXMLNodes nodes;
    nodes.reserve(std::size_t(result->nodesetval->nodeNr));
    for (int i = 0; i < result->nodesetval->nodeNr; ++i)
        if (auto wrapper = CXMLNode::nodeWithLibXMLNode(result->nodesetval->nodeTab[i]))
            nodes.push_back(std::move(wrapper));
    return nodes;
}

}  // namespace

CXMLNodes CXMLNode::nodesForXPath(std::string_view xpath, platform::Error*) const {
    return evaluate(attachedNode(), xpath, nullptr);
}

CXMLNodes CXMLNode::nodesForXPathNamespaceMappings(std::string_view xpath, const platform::Dictionary& mappings,
                                                   platform::Error*) const {
    return evaluate(attachedNode(), xpath, &mappings);
}
