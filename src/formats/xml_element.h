// CXMLElement: an element node (see xml_node.h for identity, lifetime and threads), with
// its attributes, its child elements by name, and the operations that build element trees.
//
//   auto item = CXMLNode::elementWithName("item");
//   item->subelement("title")->setStringValue("Hello");
//   item->XMLString();   // "<item><title>Hello</title></item>"
#pragma once

#include <memory>
#include <string_view>

#include "src/formats/xml_node.h"

class CXMLElement : public CXMLNode {
public:
    using CXMLNode::CXMLNode;

    // Wrappers of the attributes, in order.
    CXMLNodes attributes() const;
    // The first attribute whose name equals `name` byte for byte, or null.
    std::shared_ptr<CXMLNode> attributeForName(std::string_view name) const;
    // Direct child elements with that name (without prefix).
    std::vector<std::shared_ptr<CXMLElement>> elementsForName(std::string_view name) const;

    // Appends a new text child holding the value; existing children stay.
    void setStringValue(std::string_view value) override;
    // Appends a node that belongs to no document and no tree (copy() one that does).
    void addChild(const std::shared_ptr<CXMLNode>& child);
    // Makes the namespace (from namespaceWithNameStringValue) this element's namespace,
    // declared on the element.
    void addNamespace(const std::shared_ptr<CXMLNode>& namespaceNode);
    // A new child element with that name, returned.
    std::shared_ptr<CXMLElement> subelement(std::string_view name);

protected:
    const char* className() const override { return "CXMLElement"; }
};
