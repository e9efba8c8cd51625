#include "src/app/feeds/feed_xml_helpers.h"

namespace {

std::string_view libxmlText(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

}  // namespace

std::string_view FeedElement::name() const { return libxmlText(node()->name); }

std::optional<std::string_view> FeedElement::prefix() const {
    xmlNsPtr ns = node()->ns;
    if (!ns || !ns->prefix) return std::nullopt;
    return libxmlText(ns->prefix);
}

std::optional<std::string> FeedElement::attribute(std::string_view name) const {
    for (xmlAttrPtr a = node()->properties; a; a = a->next) {
        if (!a->name || libxmlText(a->name) != name) continue;
        // Read as the document model reads an attribute, without pooling a wrapper for it.
        return CXMLNode(reinterpret_cast<xmlNodePtr>(a)).stringValue();
    }
    return std::nullopt;
}

std::string FeedElement::textOrXMLString() const {
    if (auto text = element_.stringValue()) return *text;
    return XMLString();
}
