/*
 * Element operations over the libxml2 node a CXMLElement wraps: reading its attribute list and its
 * child elements, and growing its tree. Each lookup walks libxml2's linked lists directly and
 * turns every hit into a wrapper through nodeWithLibXMLNode, so repeated calls hand back the same
 * objects. Additions go through CXMLWrapperRegistry, with linkChild putting the new libxml2 node
 * under this element before the added wrapper's ownership is released and its tree adopted.
 */
#include "src/formats/xml_element.h"

#include <cstring>
#include <string>

#include "platform/foundation/exception.h"
#include "platform/foundation/pointer_cast.h"
#include "src/formats/xml_namespace_node.h"
#include "src/formats/xml_wrapper_registry.h"

namespace {

// A null name never matches, not even an empty wanted name.
bool nameEquals(const xmlChar* name, std::string_view wanted) {
    return name && std::string_view(reinterpret_cast<const char*>(name)) == wanted;
}

// Two nulls are equal, but a null and any string, even an empty one, are not, so a default
// namespace (null prefix) matches only another default one.
bool sameText(const xmlChar* a, const xmlChar* b) {
    if (!a || !b) return a == b;
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0;
}

}  // namespace

CXMLNodes CXMLElement::attributes() const {
    std::vector<std::shared_ptr<CXMLNode>> out;
    // The xmlAttr is cast to xmlNodePtr so it can go through nodeWithLibXMLNode and share its one
    // registry.
    for (xmlAttrPtr a = attachedNode()->properties; a; a = a->next)
        out.push_back(nodeWithLibXMLNode(reinterpret_cast<xmlNodePtr>(a)));
    return out;
}

std::shared_ptr<CXMLNode> CXMLElement::attributeForName(std::string_view name) const {
    for (xmlAttrPtr a = attachedNode()->properties; a; a = a->next)
        if (nameEquals(a->name, name)) return nodeWithLibXMLNode(reinterpret_cast<xmlNodePtr>(a));
    return nullptr;
}

std::vector<std::shared_ptr<CXMLElement>> CXMLElement::elementsForName(std::string_view name) const {
    std::vector<std::shared_ptr<CXMLElement>> out;
    // Only direct children are visited and only elements compared; the name is the local name, so
    // a:item and b:item both match "item".
    for (xmlNodePtr c = attachedNode()->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && nameEquals(c->name, name))
            out.push_back(platform::pointerCast<CXMLElement>(nodeWithLibXMLNode(c)));
    return out;
}

void CXMLElement::setStringValue(std::string_view value) {
    platform::assertThat(node() != nullptr, "_node should not be null");
    // The text node is made in this element's document and linked after any existing children.
    xmlNodePtr text = xmlNewDocTextLen(node()->doc, reinterpret_cast<const xmlChar*>(value.data()), int(value.size()));
    platform::assertThat(text != nullptr, "xmlNewDocTextLen failed");
    CXMLWrapperRegistry::linkChild(node(), text, nullptr);
}

void CXMLElement::addChild(const std::shared_ptr<CXMLNode>& child) {
    platform::assertThat(child != nullptr && node() != nullptr, "_node should not be null");
    xmlNodePtr childNode = CXMLWrapperRegistry::requireFreeChild(*child, node());
    CXMLWrapperRegistry::linkChild(node(), childNode, nullptr);
    CXMLWrapperRegistry::releaseOwnership(*child);
    CXMLWrapperRegistry::adoptTree(childNode);
}

void CXMLElement::addNamespace(const std::shared_ptr<CXMLNode>& namespaceNode) {
    auto* wanted = dynamic_cast<const CXMLNamespaceNode*>(namespaceNode.get());
    platform::assertThat(wanted != nullptr, "addNamespace needs a namespace node");
    xmlNodePtr element = attachedNode();
    xmlNsPtr record = wanted->namespaceRecord();
    // The element declares its own copy: the wrapper's record goes when the wrapper goes.
    xmlNsPtr declared = nullptr;
    // Reuses a declaration with the same prefix and href already on the element, so adding one
    // namespace twice declares it once.
    for (xmlNsPtr d = element->nsDef; d && !declared; d = d->next)
        if (sameText(d->prefix, record->prefix) && sameText(d->href, record->href)) declared = d;
    // xmlNewNs copies href and prefix into a new record on nsDef, so the element stays valid once
    // the wrapper frees its own record; it returns null when the element already declares that
    // prefix, and the assertion then fires.
    if (!declared) declared = xmlNewNs(element, record->href, record->prefix);
    platform::assertThat(declared != nullptr, "xmlNewNs failed");
    // Sets only the element's own namespace; its attributes keep theirs.
    xmlSetNs(element, declared);
}

std::shared_ptr<CXMLElement> CXMLElement::subelement(std::string_view name) {
    // Made free-standing, then added, so the returned wrapper ends up inside this element's tree.
    auto element = elementWithName(name);
    addChild(element);
    return element;
}
