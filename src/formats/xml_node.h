// CXMLNode: one node of an XML document held by libxml2 (element, attribute, text,
// comment, ...), with navigation, XPath queries and serialisation back to text.
// CXMLElement (xml_element.h) and CXMLDocument (xml_document.h) add what is particular to
// elements and documents.
//
// Identity and lifetime. Wrappers are handed out as shared pointers and made lazily by
// nodeWithLibXMLNode(), the single road from a libxml2 node to an object: the libxml2
// node's private pointer names its wrapper, so asking twice for the same node yields the
// same object. The document's pool keeps every wrapper of its nodes alive as long as the
// document lives; a wrapper does not keep its document alive (the pool would make that a
// cycle). When the document goes, every wrapper still held elsewhere is detached, and any
// later use of it throws platform::AssertionFailure instead of touching freed memory.
// Nodes made by the creation operations and by copy() belong to no document: the wrapper
// that made such a tree owns it until the tree is added to an element or a document.
//
// Node kinds libxml2 has beyond the common ones (entity references, processing
// instructions, declarations) come back as plain CXMLNode objects and serialise as nothing,
// so no document from outside can trip an assertion.
//
// Threads: no locks. A document and all its nodes are used by one thread at a time.
//
//   auto doc = CXMLDocument::createWithDataOptions(bytes, 0, &error);
//   for (auto& item : doc->nodesForXPath(".//item"))
//       title = item->nodesForXPath("title")[0]->stringValue().value_or("");
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "src/formats/xml_nodes.h"

class CXMLDocument;
class CXMLElement;
class CXMLNode;

// The kind of a node: libxml2's node-type number.
enum CXMLNodeKind : int {
    CXMLInvalidKind = 0,
    CXMLElementKind = 1,
    CXMLAttributeKind = 2,
    CXMLTextKind = 3,
    CXMLCDATASectionKind = 4,
    CXMLEntityReferenceKind = 5,
    CXMLEntityKind = 6,
    CXMLProcessingInstructionKind = 7,
    CXMLCommentKind = 8,
    CXMLDocumentKind = 9,
    CXMLNamespaceKind = 18,
};


class CXMLNode : public std::enable_shared_from_this<CXMLNode> {
public:
    // The wrapper of a libxml2 node: the one already registered for it, else a new one of
    // the class its kind calls for, registered with the node (and pooled by its document).
    static std::shared_ptr<CXMLNode> nodeWithLibXMLNode(xmlNodePtr node);

    // The node's one child when it is a text or CDATA node: the common element or attribute,
    // whose text (what libxml2's string of the list is) is that child's content up to its
    // first zero byte, to be read in place. Null for any other children.
    static xmlNodePtr soleTextChild(xmlNodePtr node);

    // Only stores the node; nodeWithLibXMLNode() is how wrappers are made.
    explicit CXMLNode(xmlNodePtr node);
    virtual ~CXMLNode();
    CXMLNode(const CXMLNode&) = delete;
    CXMLNode& operator=(const CXMLNode&) = delete;

    // The libxml2 node; null once detached (its document or owning tree was released).
    xmlNodePtr node() const { return node_; }

    virtual int kind() const;
    // Name without prefix; nothing when the node has none.
    virtual std::optional<std::string> name() const;
    virtual std::optional<std::string> localName() const { return name(); }
    // The href and prefix of the node's namespace; nothing without a namespace.
    virtual std::optional<std::string> URI() const;
    virtual std::optional<std::string> prefix() const;
    // Text and CDATA: their content. Any other kind: the text of its direct children (text,
    // CDATA and entity references; child elements add nothing). Nothing when empty.
    virtual std::optional<std::string> stringValue() const;
    // Not supported on plain nodes (assertion "TODO"); elements append a text child.
    virtual void setStringValue(std::string_view value);

    CXMLNodes children() const;
    std::size_t childCount() const;
    // Nothing when the index is past the end.
    std::shared_ptr<CXMLNode> childAtIndex(std::size_t index) const;
    std::shared_ptr<CXMLNode> nextSibling() const;
    std::shared_ptr<CXMLNode> previousSibling() const;
    // The wrapper already made for the parent node, if any; none is made here.
    std::shared_ptr<CXMLNode> parent() const;
    // The document the node belongs to; null for a node of no document.
    std::shared_ptr<CXMLDocument> rootDocument() const;
    // Number of ancestors.
    std::size_t level() const;
    // Number of preceding siblings.
    std::size_t index() const;

    // Serialisation: elements as tags with their attributes and children, without
    // namespace prefixes or declarations ("br", "img" and the other empty HTML elements
    // self-close when childless); attribute values with '"' as "&quot;"; text unchanged,
    // without escaping; comments, CDATA and the rarer kinds as nothing. Options are ignored.
    virtual std::string XMLStringWithOptions(unsigned options) const;
    std::string XMLString() const { return XMLStringWithOptions(0); }
    // "<CXMLNode 0x... [0x...] name <xml string>>"
    virtual std::string description() const;

    // A deep copy of the libxml2 node in a wrapper of the same class. The copy belongs to
    // no document and is owned by the returned wrapper.
    virtual std::shared_ptr<CXMLNode> copy() const;

    // XPath queries with this node as the context node: the nodes of the resulting node
    // set in document order; an empty array for anything else (no match, a number, string
    // or boolean result, an expression libxml2 cannot evaluate). The error is never set.
    CXMLNodes nodesForXPath(std::string_view xpath, platform::Error* error = nullptr) const;
    // The same with prefixes bound to namespace URIs (key: prefix, value: URI).
    CXMLNodes nodesForXPathNamespaceMappings(std::string_view xpath, const platform::Dictionary& mappings,
                                             platform::Error* error = nullptr) const;

    // Creation of free-standing nodes (added to a tree with CXMLElement::addChild or the
    // document's addChild).
    static std::shared_ptr<CXMLElement> elementWithName(std::string_view name);
    static std::shared_ptr<CXMLElement> elementWithNameStringValue(std::string_view name, std::string_view value);
    // An element in a new namespace of that URI, declared on it without a prefix.
    static std::shared_ptr<CXMLElement> elementWithNameURI(std::string_view name, std::string_view URI);
    // A namespace record: prefix = name, href = value.
    static std::shared_ptr<CXMLNode> namespaceWithNameStringValue(std::string_view name, std::string_view value);
    static std::shared_ptr<CXMLNode> processingInstructionWithNameStringValue(std::string_view name,
                                                                             std::string_view value);

protected:
    virtual const char* className() const { return "CXMLNode"; }
    // The node, asserting it is attached ("CXMLNode does not have attached libxml2 _node.").
    xmlNodePtr attachedNode() const;

private:
    friend class CXMLDocument;
    friend class CXMLElement;
    friend struct CXMLWrapperRegistry;

    xmlNodePtr node_ = nullptr;
    std::weak_ptr<CXMLDocument> document_;  // set while pooled by a document
    bool ownsTree_ = false;                 // frees its free-standing tree when it goes
    bool pooled_ = false;
};
