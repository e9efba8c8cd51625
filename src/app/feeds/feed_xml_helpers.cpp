#include "src/app/feeds/feed_xml_helpers.h"

std::vector<std::shared_ptr<CXMLElement>> feedChildElements(const CXMLNode& node) {
    std::vector<std::shared_ptr<CXMLElement>> elements;
    xmlNodePtr raw = node.node();
    if (!raw) return elements;
    // Only element nodes get wrappers: blank text between them is most of a feed's nodes.
    for (xmlNodePtr child = raw->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (auto element = std::dynamic_pointer_cast<CXMLElement>(CXMLNode::nodeWithLibXMLNode(child)))
            elements.push_back(std::move(element));
    }
    return elements;
}

std::optional<std::string> feedAttributeValue(const CXMLElement& element, std::string_view name) {
    auto attribute = element.attributeForName(name);
    if (!attribute) return std::nullopt;
    return attribute->stringValue();
}

std::string feedTextOrXMLString(const CXMLElement& element) {
    if (auto text = element.stringValue()) return *text;
    return element.XMLStringWithOptions(3);
}
