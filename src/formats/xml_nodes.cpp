/*
 * Holds a list in one of two forms: ready wrappers, or raw libxml2 nodes kept with their document.
 * A set document_ selects the second form, and each read then wraps the node again.
 */
#include "src/formats/xml_nodes.h"

#include <utility>

#include "platform/foundation/exception.h"
#include "src/formats/xml_document.h"

CXMLNodes::CXMLNodes(std::vector<std::shared_ptr<CXMLNode>> wrappers) : wrappers_(std::move(wrappers)) {}

CXMLNodes::CXMLNodes(std::shared_ptr<CXMLDocument> document, std::vector<xmlNodePtr> nodes)
    : document_(std::move(document)), nodes_(std::move(nodes)) {}

std::shared_ptr<CXMLNode> CXMLNodes::operator[](std::size_t index) const {
    platform::assertThat(index < size(), "index beyond bounds");
    if (!document_) return wrappers_[index];
    return CXMLNode::nodeWithLibXMLNode(nodes_[index]);
}

xmlNodePtr CXMLNodes::libXMLNode(std::size_t index) const {
    platform::assertThat(index < size(), "index beyond bounds");
    if (document_) return nodes_[index];
    // A null wrapper in the list reads as a null node.
    return wrappers_[index] ? wrappers_[index]->node() : nullptr;
}
