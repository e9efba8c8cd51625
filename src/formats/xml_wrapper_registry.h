// The bookkeeping between libxml2 nodes and their wrappers, shared by the XML classes:
// registration in a node's private pointer, pooling by the document, detaching wrappers
// before their nodes are freed, and linking free-standing trees into a document.
//
// Internal to src/formats. Same thread rules as the documents themselves.
#pragma once

#include <libxml/tree.h>

#include <memory>

#include "src/formats/xml_node.h"

struct CXMLWrapperRegistry {
    // The wrapper registered for a node, or null. Never for a namespace record.
    static CXMLNode* registered(xmlNodePtr node);
    static std::shared_ptr<CXMLNode> registeredShared(xmlNodePtr node);

    // Registers a new wrapper with its node; the node's document, when it has a wrapper,
    // pools it.
    static void registerWrapper(const std::shared_ptr<CXMLNode>& wrapper);

    // Every wrapper registered on a node of the tree (the root included, `except` left out)
    // forgets its node; the nodes forget their wrappers. Called before a tree is freed.
    static void detachTree(xmlNodePtr root, const CXMLNode* except);

    // One wrapper forgets its node, and the node its wrapper.
    static void detach(CXMLNode& wrapper);

    // After a free-standing tree joined a document: its registered wrappers join the
    // document's pool.
    static void adoptTree(xmlNodePtr root);

    // Asserts that the wrapper's node can be added under `parent`: attached, in no document,
    // in no tree, of a kind that lives among children, and not the parent or its ancestor.
    static xmlNodePtr requireFreeChild(const CXMLNode& child, xmlNodePtr parent);

    // Links a free-standing node under `parent`, before `before` or last when it is null.
    // Unlike xmlAddChild it never merges adjacent text nodes (which would free a node that
    // still has a wrapper). The linked tree takes the parent's document.
    static void linkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);

    // A free-standing tree is owned by the wrapper made for its top node, until the tree
    // is linked into another one.
    static void takeOwnership(CXMLNode& wrapper) { wrapper.ownsTree_ = true; }
    static void releaseOwnership(CXMLNode& wrapper) { wrapper.ownsTree_ = false; }
    static void setNode(CXMLNode& wrapper, xmlNodePtr node) { wrapper.node_ = node; }
};

// Makes sure libxml2 is initialised before its first use from any thread.
void ensureLibXMLInitialised();
