// CXMLNodes: the nodes a query or a walk of the tree yields, in document order, each read
// as its wrapper (xml_node.h: the same object every time for the same node).
//
// A query's nodes are wrapped as they are read, not when the query runs: a reader that looks
// at the first hundred items of a feed of ten thousand makes a hundred wrappers. A list
// whose nodes are not all wrapped keeps their document alive as long as it lives, so reading
// one later never reaches a freed node (a document's nodes stay in it until it goes).
//
//   CXMLNodes items = doc->nodesForXPath(".//item");
//   for (const auto& item : items) read(*item);
//   if (!items.empty()) first = items[0];
//   for (std::size_t i = 0; i < items.size(); ++i) readInPlace(items.libXMLNode(i));
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

class CXMLDocument;
class CXMLNode;

class CXMLNodes {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::shared_ptr<CXMLNode>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        const_iterator(const CXMLNodes* nodes, std::size_t index) : nodes_(nodes), index_(index) {}
        value_type operator*() const { return (*nodes_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        const CXMLNodes* nodes_ = nullptr;
        std::size_t index_ = 0;
    };
    using value_type = std::shared_ptr<CXMLNode>;
    using iterator = const_iterator;

    CXMLNodes() = default;
    // Nodes already wrapped.
    CXMLNodes(std::vector<std::shared_ptr<CXMLNode>> wrappers);  // NOLINT: a list of wrappers is a list of nodes
    // Nodes of the document, wrapped as they are read.
    CXMLNodes(std::shared_ptr<CXMLDocument> document, std::vector<xmlNodePtr> nodes);

    std::size_t size() const { return document_ ? nodes_.size() : wrappers_.size(); }
    bool empty() const { return size() == 0; }
    // The wrapper of the node at `index`; past the end fails an assertion.
    std::shared_ptr<CXMLNode> operator[](std::size_t index) const;
    // The libxml2 node at `index`, for a reader that walks the tree in place without a
    // wrapper (a wrapper made and pooled per node costs more than reading it); valid while
    // the document lives. Past the end fails an assertion.
    xmlNodePtr libXMLNode(std::size_t index) const;
    std::shared_ptr<CXMLNode> front() const { return (*this)[0]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::vector<std::shared_ptr<CXMLNode>> wrappers_;
    std::shared_ptr<CXMLDocument> document_;  // set while the nodes are read lazily
    std::vector<xmlNodePtr> nodes_;
};
