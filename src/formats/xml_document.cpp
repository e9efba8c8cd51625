/*
 * Wraps a libxml2 document as a CXMLNode and keeps beside it the pool of node wrappers whose lives
 * it ends. The factories here go through wrap(), which records the wrapper in the document's
 * _private slot and gives it a weak reference to itself. addToPool passes that reference to each
 * pooled wrapper. The destructor detaches pooled wrappers before freeing the tree. Output goes
 * through dump, which copies libxml2's buffer into a std::string.
 */
#include "src/formats/xml_document.h"

#include "platform/foundation/exception.h"
#include "platform/foundation/format.h"
#include "platform/foundation/pointer_cast.h"
#include "src/formats/xml_wrapper_registry.h"

namespace {

std::string dump(xmlDocPtr doc, bool indented) {
    // `buffer` stays null when libxml2 produces nothing, and the result is then the empty string.
    xmlChar* buffer = nullptr;
    int size = 0;
    if (indented)
        xmlDocDumpFormatMemory(doc, &buffer, &size, 1);
    else
        xmlDocDumpMemory(doc, &buffer, &size);
    std::string out;
    if (buffer) out.assign(reinterpret_cast<const char*>(buffer), std::size_t(size));
    xmlFree(buffer);
    return out;
}

}  // namespace

CXMLDocument::CXMLDocument(xmlDocPtr document) : CXMLNode(reinterpret_cast<xmlNodePtr>(document)) {}

std::shared_ptr<CXMLDocument> CXMLDocument::wrap(xmlDocPtr document) {
    auto wrapper = std::make_shared<CXMLDocument>(document);
    platform::assertThat(document->_private == nullptr, "TODO");
    // Casting to CXMLNode* first stores the address of the base part, not of the CXMLDocument.
    document->_private = static_cast<void*>(static_cast<CXMLNode*>(wrapper.get()));
    // This cannot be set in the constructor, because no shared_ptr owns the object until
    // make_shared returns.
    wrapper->self_ = wrapper;
    return wrapper;
}

CXMLDocument::~CXMLDocument() {
    xmlNodePtr n = node();
    if (!n) return;
    // Wrappers still held elsewhere are detached before their nodes go, so using one
    // later fails an assertion instead of reading freed memory. Every wrapper registered
    // on a node of this document is in the pool (registration and adoption put it there),
    // so the pool is all there is to visit.
    for (const auto& wrapper : nodePool_) CXMLWrapperRegistry::detach(*wrapper);
    nodePool_.clear();
    // Both links to this wrapper are cleared before xmlFreeDoc, so nothing is left pointing from
    // the document to a wrapper being destroyed.
    n->_private = nullptr;
    CXMLWrapperRegistry::setNode(*this, nullptr);
    xmlFreeDoc(reinterpret_cast<xmlDocPtr>(n));
}

void CXMLDocument::addToPool(const std::shared_ptr<CXMLNode>& wrapper) {
    // `pooled_` makes this idempotent: a wrapper added twice is held once, and document_ is set
    // only the first time.
    if (wrapper->pooled_) return;
    wrapper->pooled_ = true;
    wrapper->document_ = self_;
    nodePool_.push_back(wrapper);
}

std::shared_ptr<CXMLDocument> CXMLDocument::document() {
    ensureLibXMLInitialised();
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    platform::assertThat(doc != nullptr, "xmlNewDoc failed");
    return wrap(doc);
}

std::shared_ptr<CXMLDocument> CXMLDocument::documentWithRootElement(const std::shared_ptr<CXMLElement>& element) {
    auto doc = document();
    doc->addChild(element);
    return doc;
}

std::shared_ptr<CXMLElement> CXMLDocument::rootElement() const {
    xmlNodePtr root = xmlDocGetRootElement(libXMLDocument());
    return platform::pointerCast<CXMLElement>(nodeWithLibXMLNode(root));
}

std::string CXMLDocument::XMLStringWithOptions(unsigned options) const {
    attachedNode();
    auto root = rootElement();
    return root ? root->XMLStringWithOptions(options) : std::string();
}

// The options are not used; the dump is always unindented.
platform::Data CXMLDocument::XMLDataWithOptions(unsigned) const {
    attachedNode();
    std::string text = dump(libXMLDocument(), false);
    return platform::Data(text.begin(), text.end());
}

std::string CXMLDocument::description() const {
    attachedNode();
    return platform::format("<%@ %p [%p]> ", className(), static_cast<const void*>(this),
                            static_cast<const void*>(libXMLDocument())) +
           dump(libXMLDocument(), true);
}

std::shared_ptr<CXMLNode> CXMLDocument::copy() const {
    // Passing 1 makes xmlCopyDoc copy recursively, so the new document shares no nodes with this
    // one.
    xmlDocPtr theCopy = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(attachedNode()), 1);
    if (!theCopy) return nullptr;
    return wrap(theCopy);
}

void CXMLDocument::addChild(const std::shared_ptr<CXMLNode>& child) {
    // The largest size_t lets the walk in insertChildAtIndex run off the children, so `before` is
    // null and the child goes last.
    insertChildAtIndex(child, std::size_t(-1));
}

void CXMLDocument::insertChildAtIndex(const std::shared_ptr<CXMLNode>& child, std::size_t index) {
    xmlNodePtr docNode = attachedNode();
    platform::assertThat(child != nullptr, "_node should not be null");
    xmlNodePtr childNode = CXMLWrapperRegistry::requireFreeChild(*child, docNode);
    xmlNodePtr before = docNode->children;
    // With children A, B and C and index 2, the walk stops on C and the child is linked before it.
    for (; before && index > 0; --index) before = before->next;
    CXMLWrapperRegistry::linkChild(docNode, childNode, before);
    // The order is link, then release ownership, then adopt, so the child is already in the tree
    // when the document takes over its subtree.
    CXMLWrapperRegistry::releaseOwnership(*child);
    CXMLWrapperRegistry::adoptTree(childNode);
}
