/*
 * Implements FeedElement's readings on raw libxml2 nodes, and a tree walk that stands in for a
 * ".//name" query. Text, attribute and XML string readings go through a CXMLNode or CXMLElement
 * built for the call, while prefix and textView read node fields directly; textView copies only
 * when the element has no sole text child.
 */
#include "src/app/feeds/feed_xml_helpers.h"

namespace {

// libxml2 may leave a name or content null, which reads as an empty view.
std::string_view libxmlText(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

}  // namespace

std::optional<std::string_view> FeedElement::prefix() const {
    xmlNsPtr ns = node()->ns;
    if (!ns || !ns->prefix) return std::nullopt;
    return libxmlText(ns->prefix);
}

std::optional<std::string> FeedElement::text() const { return CXMLElement(node_).stringValue(); }

std::string FeedElement::XMLString() const { return CXMLElement(node_).XMLStringWithOptions(3); }

std::optional<std::string_view> FeedElement::textView(std::string& storage) const {
    if (xmlNodePtr only = CXMLNode::soleTextChild(node())) {
        std::string_view content = libxmlText(only->content);
        // An empty sole child gives nothing, as text() does for an empty text.
        if (content.empty()) return std::nullopt;
        return content;
    }
    auto read = text();
    if (!read) return std::nullopt;
    // The result then points into `storage`, which must outlive it and stay unchanged.
    storage = std::move(*read);
    return storage;
}

std::optional<std::string> FeedElement::attribute(std::string_view name) const {
    for (xmlAttrPtr a = node()->properties; a; a = a->next) {
        // Matched on the local name, so a namespaced attribute matches too; the first match wins.
        if (!a->name || libxmlText(a->name) != name) continue;
        // Read as the document model reads an attribute, without pooling a wrapper for it.
        return CXMLNode(reinterpret_cast<xmlNodePtr>(a)).stringValue();
    }
    return std::nullopt;
}

std::string FeedElement::textOrXMLString() const {
    if (auto read = text()) return std::move(*read);
    return XMLString();
}

std::vector<xmlNodePtr> feedElementsNamed(xmlNodePtr top, std::string_view name) {
    std::vector<xmlNodePtr> found;
    if (!top) return found;
    // Down through elements only: the query does not go into entity declarations (where a
    // reference to one leads) nor the document type.
    xmlNodePtr node = top->children;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            // Only elements without a namespace count, yet the walk still goes down into
            // namespaced ones.
            if (!node->ns && FeedElement(node).is(name)) found.push_back(node);
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        while (node != top && !node->next) node = node->parent;
        node = node == top ? nullptr : node->next;
    }
    return found;
}
