#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/foundation/pointer_cast.h"
#include "src/formats/xml_document.h"
#include "src/formats/xml_node.h"
#include "src/formats/xml_wrapper_registry.h"

namespace {

// Errors of an expression that does not evaluate end as an empty result, not as text on
// the standard error.
void ignoreXPathError(void*, xmlErrorPtr) {}

// The wrapper of a document, when it has one.
std::shared_ptr<CXMLDocument> documentOf(xmlDocPtr doc) {
    auto wrapper = CXMLWrapperRegistry::registeredShared(reinterpret_cast<xmlNodePtr>(doc));
    if (!wrapper || typeid(*wrapper) != typeid(CXMLDocument)) return nullptr;
    return platform::pointerCast<CXMLDocument>(wrapper);
}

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
    const xmlNodeSet& found = *result->nodesetval;
    std::vector<xmlNodePtr> nodes;
    nodes.reserve(std::size_t(std::max(found.nodeNr, 0)));
    bool namespaces = false;
    for (int i = 0; i < found.nodeNr; ++i) {
        if (!found.nodeTab[i]) continue;
        nodes.push_back(found.nodeTab[i]);
        namespaces = namespaces || found.nodeTab[i]->type == XML_NAMESPACE_DECL;
    }
    // The nodes of a document are wrapped as they are read. Namespace records live only as
    // long as the result, and a tree of no document as long as its owner, so those are
    // wrapped now.
    if (!namespaces && node->doc)
        if (auto document = documentOf(node->doc)) return CXMLNodes(std::move(document), std::move(nodes));
    std::vector<std::shared_ptr<CXMLNode>> wrappers;
    wrappers.reserve(nodes.size());
    for (xmlNodePtr n : nodes) wrappers.push_back(CXMLNode::nodeWithLibXMLNode(n));
    return wrappers;
}

}  // namespace

CXMLNodes CXMLNode::nodesForXPath(std::string_view xpath, platform::Error*) const {
    return evaluate(attachedNode(), xpath, nullptr);
}

CXMLNodes CXMLNode::nodesForXPathNamespaceMappings(std::string_view xpath, const platform::Dictionary& mappings,
                                                   platform::Error*) const {
    return evaluate(attachedNode(), xpath, &mappings);
}
