/*
 * Keeps each libxml2 node and its wrapper pointing at each other through the node's _private
 * field, and lets a document wrapper pool the wrappers of its nodes. registerWrapper makes the
 * link and pools the wrapper. detach and detachTree cut the link both ways before nodes are freed,
 * so a surviving wrapper holds null rather than a freed node. requireFreeChild checks a free tree,
 * linkChild splices it under a parent, and adoptTree then pools its wrappers.
 */
#include "src/formats/xml_wrapper_registry.h"

#include <libxml/parser.h>

#include <mutex>
#include <typeinfo>
#include <vector>

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"
#include "src/formats/xml_document.h"

namespace {

// Visits every node of a tree: attributes, children, declarations. The children link of an
// entity reference points at the shared declaration, not at nodes of this tree, so it is
// not followed.
template <class Visit>
void forEachNode(xmlNodePtr root, Visit visit) {
    // Uses an explicit stack rather than recursion, so a deep tree cannot exhaust the call stack.
    // Siblings come out last to first, not in document order.
    std::vector<xmlNodePtr> stack{root};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        visit(n);
        if (n->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr a = n->properties; a; a = a->next) stack.push_back(reinterpret_cast<xmlNodePtr>(a));
        // This loop also runs for attributes, so their text children are visited.
        if (n->type != XML_ENTITY_REF_NODE)
            for (xmlNodePtr c = n->children; c; c = c->next) stack.push_back(c);
    }
}

bool livesAmongChildren(xmlElementType type) {
    switch (type) {
        case XML_ELEMENT_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_ENTITY_REF_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE: return true;
        default: return false;
    }
}

}  // namespace

void ensureLibXMLInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

CXMLNode* CXMLWrapperRegistry::registered(xmlNodePtr node) {
    // An xmlNs is a different struct from xmlNode, and only its type field is read here.
    if (!node || node->type == XML_NAMESPACE_DECL) return nullptr;
    return static_cast<CXMLNode*>(node->_private);
}

std::shared_ptr<CXMLNode> CXMLWrapperRegistry::registeredShared(xmlNodePtr node) {
    CXMLNode* wrapper = registered(node);
    // lock() gives null once no shared_ptr owns the wrapper, even while the node still points at
    // it.
    return wrapper ? wrapper->weak_from_this().lock() : nullptr;
}

void CXMLWrapperRegistry::registerWrapper(const std::shared_ptr<CXMLNode>& wrapper) {
    xmlNodePtr node = wrapper->node_;
    node->_private = static_cast<void*>(wrapper.get());
    // The document's own node, whose doc points at itself, and a node in no document are not
    // pooled.
    if (!node->doc || reinterpret_cast<xmlNodePtr>(node->doc) == node) return;
    if (CXMLNode* owner = registered(reinterpret_cast<xmlNodePtr>(node->doc))) {
        // A document's node is registered with its document wrapper (wrap()); the check is of
        // the exact class, cheaper than a cast that searches the hierarchy, for every wrapper made.
        platform::assertThat(typeid(*owner) == typeid(CXMLDocument), "TODO");
        static_cast<CXMLDocument*>(owner)->addToPool(wrapper);
    }
}

void CXMLWrapperRegistry::detach(CXMLNode& wrapper) {
    // The node is cleared only while it still names this wrapper, so a wrapper registered later
    // keeps its link.
    if (wrapper.node_ && wrapper.node_->_private == &wrapper) wrapper.node_->_private = nullptr;
    wrapper.node_ = nullptr;
    wrapper.document_.reset();
    wrapper.ownsTree_ = false;
    wrapper.pooled_ = false;
}

void CXMLWrapperRegistry::detachTree(xmlNodePtr root, const CXMLNode* except) {
    forEachNode(root, [except](xmlNodePtr n) {
        CXMLNode* wrapper = registered(n);
        if (!wrapper) return;
        // The node is cleared for `except` too; only that wrapper keeps its own fields.
        n->_private = nullptr;
        if (wrapper != except) detach(*wrapper);
    });
}

void CXMLWrapperRegistry::adoptTree(xmlNodePtr root) {
    if (!root->doc) return;
    // A non-document wrapper here means no pooling, not an assertion as in registerWrapper.
    auto* document = dynamic_cast<CXMLDocument*>(registered(reinterpret_cast<xmlNodePtr>(root->doc)));
    if (!document) return;
    forEachNode(root, [document](xmlNodePtr n) {
        if (auto wrapper = registeredShared(n)) document->addToPool(wrapper);
    });
}

xmlNodePtr CXMLWrapperRegistry::requireFreeChild(const CXMLNode& child, xmlNodePtr parent) {
    xmlNodePtr node = child.node_;
    platform::assertThat(node != nullptr, "_node should not be null");
    // A node inside another tree would be torn out of it without its owner knowing.
    platform::assertThat(node->doc == nullptr && node->parent == nullptr,
                         "Cannot addChild with a node that already is part of a document. Copy it first!");
    if (!livesAmongChildren(node->type))
        platform::assertFailure(platform::format("Cannot addChild with a node of kind %d.", int(node->type)));
    // Walks from the parent up to the root, since adding a node under itself or under its own
    // descendant would form a cycle.
    for (xmlNodePtr p = parent; p; p = p->parent)
        platform::assertThat(p != node, "Cannot addChild with a node that contains the new parent.");
    return node;
}

void CXMLWrapperRegistry::linkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before) {
    child->parent = parent;
    // With children A, B and before = B, the child goes between them. With before = A, it becomes
    // parent->children.
    if (before) {
        child->next = before;
        child->prev = before->prev;
        if (before->prev)
            before->prev->next = child;
        else
            parent->children = child;
        before->prev = child;
    } else {
        child->next = nullptr;
        child->prev = parent->last;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
    }
    // Moves the whole subtree, attributes included, to the parent's document.
    if (child->doc != parent->doc) xmlSetTreeDoc(child, parent->doc);
}
