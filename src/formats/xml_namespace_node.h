// CXMLNamespaceNode: a namespace (prefix and URI) as a node: what namespaceWithNameStringValue
// makes, and what an XPath query over namespace nodes yields. It owns its own namespace
// record, so it stays valid whatever happens to the document it came from. Kind 18; its
// name is the prefix and its string value the URI; it has no children and serialises as
// nothing. Same thread rules as any node.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string_view>

#include "src/formats/xml_node.h"

class CXMLNamespaceNode : public CXMLNode {
public:
    // prefix may be empty (a default namespace).
    CXMLNamespaceNode(std::string_view prefix, std::string_view href);
    ~CXMLNamespaceNode() override;

    xmlNsPtr namespaceRecord() const { return ns_; }

    int kind() const override { return CXMLNamespaceKind; }
    std::optional<std::string> name() const override;
    std::optional<std::string> URI() const override;
    std::optional<std::string> prefix() const override { return name(); }
    std::optional<std::string> stringValue() const override { return URI(); }
    std::string XMLStringWithOptions(unsigned options) const override { return {}; }
    std::string description() const override;
    std::shared_ptr<CXMLNode> copy() const override;

protected:
    const char* className() const override { return "CXMLNode"; }

private:
    xmlNsPtr ns_ = nullptr;
};
