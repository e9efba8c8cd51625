/*
 * Namespace nodes that own a detached libxml2 namespace record instead of a tree node: the base is
 * built with a null node, xmlNewNs makes the record with no element, and the destructor frees it.
 * Name and URI read the record's prefix and href; copy builds a new record from them, so a copy
 * never shares its source's record.
 */
#include "src/formats/xml_namespace_node.h"

#include <string>

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"

CXMLNamespaceNode::CXMLNamespaceNode(std::string_view prefix, std::string_view href) : CXMLNode(nullptr) {
    std::string p(prefix), h(href);
    // An empty prefix becomes a null one, the default namespace; xmlNewNs copies both strings, so
    // the temporaries may go.
    ns_ = xmlNewNs(nullptr, reinterpret_cast<const xmlChar*>(h.c_str()),
                   p.empty() ? nullptr : reinterpret_cast<const xmlChar*>(p.c_str()));
    platform::assertThat(ns_ != nullptr, "xmlNewNs failed");
}

CXMLNamespaceNode::~CXMLNamespaceNode() { xmlFreeNs(ns_); }

std::optional<std::string> CXMLNamespaceNode::name() const {
    if (!ns_->prefix) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(ns_->prefix));
}

std::optional<std::string> CXMLNamespaceNode::URI() const {
    if (!ns_->href) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(ns_->href));
}

std::string CXMLNamespaceNode::description() const {
    auto prefixText = name();
    return platform::format("<%@ %p [%p] %@ %@>", className(), static_cast<const void*>(this),
                            static_cast<const void*>(ns_), prefixText ? prefixText->c_str() : nullptr, URI().value_or(""));
}

std::shared_ptr<CXMLNode> CXMLNamespaceNode::copy() const {
    auto prefixText = name();
    // A null prefix reads back as empty, which the constructor turns into null again.
    return std::make_shared<CXMLNamespaceNode>(prefixText.value_or(""), URI().value_or(""));
}
