// The class operations that make free-standing nodes. Each new node is owned by its wrapper
// until it is added to an element or a document.
#include <string>

#include "platform/foundation/exception.h"
#include "src/formats/xml_element.h"
#include "src/formats/xml_namespace_node.h"
#include "src/formats/xml_node.h"
#include "src/formats/xml_wrapper_registry.h"

namespace {

// Lends the string's buffer to libxml2. The pointer is valid only while `s` lives, so each caller
// passes a temporary std::string that lasts until the end of the full expression holding the
// libxml2 call.
const xmlChar* xml(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

template <class Wrapper>
std::shared_ptr<Wrapper> own(xmlNodePtr node) {
    auto wrapper = std::make_shared<Wrapper>(node);
    // The wrapper is stored as CXMLNode* so that CXMLWrapperRegistry::registered can read it back
    // with a static_cast. The new wrapper is then marked as owner of the free-standing tree.
    node->_private = static_cast<void*>(static_cast<CXMLNode*>(wrapper.get()));
    CXMLWrapperRegistry::takeOwnership(*wrapper);
    return wrapper;
}

}  // namespace

std::shared_ptr<CXMLElement> CXMLNode::elementWithName(std::string_view name) {
    ensureLibXMLInitialised();
    xmlNodePtr node = xmlNewNode(nullptr, xml(std::string(name)));
    platform::assertThat(node != nullptr, "xmlNewNode failed");
    return own<CXMLElement>(node);
}

std::shared_ptr<CXMLElement> CXMLNode::elementWithNameStringValue(std::string_view name, std::string_view value) {
    auto element = elementWithName(name);
    element->setStringValue(value);
    return element;
}

std::shared_ptr<CXMLElement> CXMLNode::elementWithNameURI(std::string_view name, std::string_view URI) {
    auto element = elementWithName(name);
    // Declares a default namespace (null prefix) on the element itself and makes it the element's
    // namespace, so the URI travels with the free tree before any document holds it.
    xmlNsPtr ns = xmlNewNs(element->node(), xml(std::string(URI)), nullptr);
    platform::assertThat(ns != nullptr, "xmlNewNs failed");
    xmlSetNs(element->node(), ns);
    return element;
}

std::shared_ptr<CXMLNode> CXMLNode::namespaceWithNameStringValue(std::string_view name, std::string_view value) {
    ensureLibXMLInitialised();
    // Not passed through own(): no libxml2 node is made here, so nothing is registered or marked
    // as owned.
    return std::make_shared<CXMLNamespaceNode>(name, value);
}

std::shared_ptr<CXMLNode> CXMLNode::processingInstructionWithNameStringValue(std::string_view name,
                                                                            std::string_view value) {
    ensureLibXMLInitialised();
    // The name becomes the instruction's target and the value becomes its content.
    xmlNodePtr node = xmlNewPI(xml(std::string(name)), xml(std::string(value)));
    platform::assertThat(node != nullptr, "xmlNewPI failed");
    return own<CXMLNode>(node);
}
