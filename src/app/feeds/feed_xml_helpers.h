// Reading the elements of a parsed feed in place. The parsers read each of a feed's
// thousands of elements once; making and pooling a wrapper object for each one (the
// document model's nodeWithLibXMLNode) cost more than everything they read from it.
//
//   for (xmlNodePtr raw : FeedChildElements(item->node())) {
//       FeedElement child(raw);
//       if (child.name() == "title") entry.setTitle(child.text());
//   }
//
// A FeedElement answers with the document model's own readings (texts, attribute values and
// XML strings are CXMLElement's) through a wrapper made for the reading, which is neither
// registered with the node nor pooled by the document.
//
// Used on the parser's thread, while the document lives.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/formats/xml_element.h"

class FeedElement {
public:
    explicit FeedElement(xmlNodePtr node)
        : node_(node), name_(node->name ? reinterpret_cast<const char*>(node->name) : "") {}
    FeedElement(const FeedElement&) = delete;
    FeedElement& operator=(const FeedElement&) = delete;

    // The name without its prefix.
    std::string_view name() const { return name_; }
    // name() == candidate, compared in line: each child of an entry meets a dozen candidates,
    // and the library's comparison is a call for each one of the same length.
    bool is(std::string_view candidate) const {
        return name_.size() == candidate.size() && std::memcmp(name_.data(), candidate.data(), name_.size()) == 0;
    }
    // The prefix of the element's namespace; nothing when it has none.
    std::optional<std::string_view> prefix() const;
    // CXMLNode::stringValue: the text of the element's children; nothing when empty.
    std::optional<std::string> text() const;
    // The same text without a copy where it can: the content of the element's one text or
    // CDATA child in place (valid while the document lives), else text() kept in `storage`.
    std::optional<std::string_view> textView(std::string& storage) const;
    // The value of the first attribute named `name` (as CXMLElement::attributeForName finds
    // it); nothing when it is absent or empty.
    std::optional<std::string> attribute(std::string_view name) const;
    // The text, or the XML string when the element has no text (markup-only content).
    std::string textOrXMLString() const;
    std::string XMLString() const;

    xmlNodePtr node() const { return node_; }

private:
    xmlNodePtr node_;
    std::string_view name_;
};

// The elements named `name` outside any namespace among the descendants of `top` (a document
// or an element), in document order: the nodes the XPath query ".//name" finds from it. A
// walk of the tree, without the query's machinery (its compilation, context and node set),
// which cost the parsers as much as the reading of an entry's title and link.
std::vector<xmlNodePtr> feedElementsNamed(xmlNodePtr top, std::string_view name);

// The element children of a node, in order (feeds interleave them with blank text).
class FeedChildElements {
public:
    explicit FeedChildElements(xmlNodePtr parent) : first_(nextElement(parent ? parent->children : nullptr)) {}

    class iterator {
    public:
        using value_type = xmlNodePtr;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(xmlNodePtr node) : node_(node) {}
        xmlNodePtr operator*() const { return node_; }
        iterator& operator++() {
            node_ = nextElement(node_->next);
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator&) const = default;

    private:
        xmlNodePtr node_ = nullptr;
    };

    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(); }

private:
    // `node` or the first element after it.
    static xmlNodePtr nextElement(xmlNodePtr node) {
        while (node && node->type != XML_ELEMENT_NODE) node = node->next;
        return node;
    }

    xmlNodePtr first_;
};
