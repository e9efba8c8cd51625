/*
 * Base node behaviour over a libxml2 node: wrapping, navigation, reading text and deep copies.
 * Every navigation result becomes a wrapper through nodeWithLibXMLNode, which returns the one
 * already registered for that node or builds and registers a new one, so identity holds across
 * calls. Namespace records from XPath are the exception: each request builds a fresh owning
 * CXMLNamespaceNode. Entity references never count as having children here, since their child link
 * leads to the entity's declaration. The destructor either frees a tree the wrapper owns or only
 * clears the node's back-pointer, leaving the node to its document.
 */
#include "src/formats/xml_node.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"
#include "src/formats/xml_document.h"
#include "src/formats/xml_element.h"
#include "src/formats/xml_namespace_node.h"
#include "src/formats/xml_wrapper_registry.h"

namespace {

// Null becomes nothing, but an empty string stays an empty value.
std::optional<std::string> text(const xmlChar* s) {
    if (!s) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(s));
}

// Takes a string libxml2 allocated and frees it whenever it is non-null; an empty result becomes
// nothing.
std::optional<std::string> nonEmptyText(xmlChar* owned) {
    if (!owned) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(owned));
    xmlFree(owned);
    if (s.empty()) return std::nullopt;
    return s;
}

// Only elements and attributes carry a namespace link; the other node structures of
// libxml2 have different fields at that place.
xmlNsPtr namespaceOf(xmlNodePtr node) {
    if (node->type == XML_ELEMENT_NODE) return node->ns;
    if (node->type == XML_ATTRIBUTE_NODE) return reinterpret_cast<xmlAttrPtr>(node)->ns;
    return nullptr;
}

// The first child, where an entity reference's link to its declaration does not count.
xmlNodePtr firstChild(xmlNodePtr node) { return node->type == XML_ENTITY_REF_NODE ? nullptr : node->children; }

}  // namespace

// For example <a>hi</a> yields its text node, while <a/>, <a>hi<b/></a> or <a><!--c--></a> yield
// null.
xmlNodePtr CXMLNode::soleTextChild(xmlNodePtr node) {
    xmlNodePtr only = firstChild(node);
    if (!only || only->next || (only->type != XML_TEXT_NODE && only->type != XML_CDATA_SECTION_NODE)) return nullptr;
    return only;
}

CXMLNode::CXMLNode(xmlNodePtr node) : node_(node) {}

// An owning wrapper detaches the wrappers of its tree before freeing the nodes; a non-owning one
// clears the back-pointer only while it still names this wrapper, leaving it alone when it names
// another.
CXMLNode::~CXMLNode() {
    if (!node_) return;
    if (ownsTree_) {
        CXMLWrapperRegistry::detachTree(node_, this);
        xmlFreeNode(node_);
        return;
    }
    if (node_->_private == this) node_->_private = nullptr;
}

std::shared_ptr<CXMLNode> CXMLNode::nodeWithLibXMLNode(xmlNodePtr node) {
    if (!node) return nullptr;
    if (node->type == XML_NAMESPACE_DECL) {
        // XPath hands out namespace records that live only as long as its result.
        auto ns = reinterpret_cast<xmlNsPtr>(node);
        auto prefix = ns->prefix ? reinterpret_cast<const char*>(ns->prefix) : "";
        auto href = ns->href ? reinterpret_cast<const char*>(ns->href) : "";
        // A new wrapper each time, so two queries give two distinct objects for the same
        // declaration.
        return std::make_shared<CXMLNamespaceNode>(prefix, href);
    }
    if (auto existing = CXMLWrapperRegistry::registeredShared(node)) return existing;
    std::shared_ptr<CXMLNode> wrapper;
    // Elements get the element class; every other kind gets a plain CXMLNode.
    if (node->type == XML_ELEMENT_NODE)
        wrapper = std::make_shared<CXMLElement>(node);
    else
        wrapper = std::make_shared<CXMLNode>(node);  // every other kind, whatever a document holds
    CXMLWrapperRegistry::registerWrapper(wrapper);
    return wrapper;
}

xmlNodePtr CXMLNode::attachedNode() const {
    platform::assertThat(node_ != nullptr, "CXMLNode does not have attached libxml2 _node.");
    return node_;
}

int CXMLNode::kind() const { return attachedNode()->type; }

std::optional<std::string> CXMLNode::name() const { return text(attachedNode()->name); }

// Nodes other than elements and attributes never have a namespace here, so their URI is nothing.
std::optional<std::string> CXMLNode::URI() const {
    xmlNsPtr ns = namespaceOf(attachedNode());
    return ns ? text(ns->href) : std::nullopt;
}

std::optional<std::string> CXMLNode::prefix() const {
    xmlNsPtr ns = namespaceOf(attachedNode());
    return ns ? text(ns->prefix) : std::nullopt;
}

std::optional<std::string> CXMLNode::stringValue() const {
    xmlNodePtr n = attachedNode();
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
        // An empty text node reads as nothing, not as an empty string.
        if (!n->content || !*n->content) return std::nullopt;
        return text(n->content);
    }
    // Read in place, without the copy libxml2 makes of the list's string.
    if (xmlNodePtr only = soleTextChild(n)) {
        if (!only->content || !*only->content) return std::nullopt;
        return text(only->content);
    }
    xmlNodePtr first = firstChild(n);
    if (!first) return std::nullopt;
    // Mixed children: xmlNodeListGetString with its last argument 1 joins the direct children's
    // text with the substituted text of entity references; the joined copy is freed by
    // nonEmptyText.
    return nonEmptyText(xmlNodeListGetString(n->doc, first, 1));
}

void CXMLNode::setStringValue(std::string_view) { platform::assertFailure("TODO"); }

CXMLNodes CXMLNode::children() const {
    std::vector<std::shared_ptr<CXMLNode>> out;
    for (xmlNodePtr c = firstChild(attachedNode()); c; c = c->next) out.push_back(nodeWithLibXMLNode(c));
    return out;
}

std::size_t CXMLNode::childCount() const {
    std::size_t count = 0;
    for (xmlNodePtr c = firstChild(attachedNode()); c; c = c->next) ++count;
    return count;
}

std::shared_ptr<CXMLNode> CXMLNode::childAtIndex(std::size_t index) const {
    xmlNodePtr c = firstChild(attachedNode());
    // Steps index times; if the list ends first, c is null and the result is nothing, e.g. index 3
    // of two children.
    for (; c && index > 0; --index) c = c->next;
    return nodeWithLibXMLNode(c);
}

std::shared_ptr<CXMLNode> CXMLNode::nextSibling() const { return nodeWithLibXMLNode(attachedNode()->next); }

std::shared_ptr<CXMLNode> CXMLNode::previousSibling() const { return nodeWithLibXMLNode(attachedNode()->prev); }

// Looks up an existing wrapper only, so a parent never wrapped before comes back null even though
// it exists.
std::shared_ptr<CXMLNode> CXMLNode::parent() const { return CXMLWrapperRegistry::registeredShared(attachedNode()->parent); }

std::shared_ptr<CXMLDocument> CXMLNode::rootDocument() const {
    xmlNodePtr n = attachedNode();
    if (!n->doc) return nullptr;
    // The xmlDoc is cast to xmlNodePtr to find its registered wrapper; null when the document has
    // none.
    return std::dynamic_pointer_cast<CXMLDocument>(
        CXMLWrapperRegistry::registeredShared(reinterpret_cast<xmlNodePtr>(n->doc)));
}

std::size_t CXMLNode::level() const {
    std::size_t count = 0;
    // The document node counts as an ancestor, so a root element has level 1.
    for (xmlNodePtr p = attachedNode()->parent; p; p = p->parent) ++count;
    return count;
}

std::size_t CXMLNode::index() const {
    std::size_t count = 0;
    // Counts every kind of preceding sibling, text and comments included.
    for (xmlNodePtr p = attachedNode()->prev; p; p = p->prev) ++count;
    return count;
}

std::string CXMLNode::description() const {
    xmlNodePtr n = attachedNode();
    auto nodeName = name();
    return platform::format("<%@ %p [%p] %@ %@>", className(), static_cast<const void*>(this),
                            static_cast<const void*>(n), nodeName ? nodeName->c_str() : nullptr, XMLString());
}

std::shared_ptr<CXMLNode> CXMLNode::copy() const {
    // With 1, xmlCopyNode copies the whole subtree, attributes included.
    xmlNodePtr theCopy = xmlCopyNode(attachedNode(), 1);
    if (!theCopy) return nullptr;
    std::shared_ptr<CXMLNode> wrapper;
    if (dynamic_cast<const CXMLElement*>(this))
        wrapper = std::make_shared<CXMLElement>(theCopy);
    else
        wrapper = std::make_shared<CXMLNode>(theCopy);
    // The back-pointer lets the copy's root find this wrapper; takeOwnership marks it as the
    // tree's owner, the case in which the destructor frees the tree.
    theCopy->_private = static_cast<void*>(wrapper.get());
    CXMLWrapperRegistry::takeOwnership(*wrapper);
    return wrapper;
}
