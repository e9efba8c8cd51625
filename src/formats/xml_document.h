// CXMLDocument: an XML document parsed by libxml2 (from bytes in a given text encoding,
// from a file URL, or from a string) or built with the creation operations. The document
// owns the libxml2 tree and the pool of node wrappers (see xml_node.h): nodes reached from
// it stay valid, and identical, exactly as long as the document lives.
//
// Bytes are parsed leniently (libxml2 recovers what it can from a damaged document; no
// entity substitution, no DTD or network loading); a string is parsed strictly. Failures
// come back through the error out-argument: domain "CXMLErrorDomain", code -1 for bytes,
// 1 for a string. Entity references stay nodes whose text is substituted when read; a
// document whose reading would substitute more than xml_input_limits.h allows is refused
// (code platform::kXMLEntitySubstitutionError), and so, before it is parsed, is one with a
// tag of more attributes than any real document (platform::kXMLTooManyAttributesError), and,
// before or while it is parsed, one of more distinct names (platform::kXMLTooManyNamesError:
// bytes are counted only once libxml2 keeps many, strings always before) or one that puts
// more namespace declarations in scope (platform::kXMLTooManyNamespacesError).
//
// Threads: one thread at a time for the document and all its nodes.
//
//   platform::Error error;
//   auto doc = CXMLDocument::createWithDataEncodingOptions(body, platform::StringEncoding::ISOLatin1, 0, &error);
//   if (!doc) return;                                   // error: CXMLErrorDomain -1
//   auto root = doc->rootElement();
#pragma once

#include <libxml/tree.h>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/url.h"
#include "src/formats/xml_element.h"
#include "src/formats/xml_node.h"

inline constexpr const char* kCXMLErrorDomain = "CXMLErrorDomain";

class CXMLDocument : public CXMLNode {
public:
    // Parsing. `options` carry no meaning. Null on failure, with the error set; the error
    // is cleared on success.
    static std::shared_ptr<CXMLDocument> createWithDataEncodingOptions(const platform::Data& data,
                                                                       platform::StringEncoding encoding,
                                                                       unsigned options, platform::Error* error = nullptr);
    static std::shared_ptr<CXMLDocument> createWithDataOptions(const platform::Data& data, unsigned options,
                                                               platform::Error* error = nullptr);
    // Reads the whole resource first: a file, or an http or https address fetched on the
    // calling thread (which waits; not the main thread's work), past any cache. A read
    // failure, or an HTTP reply other than 2xx (NSURLErrorDomain -1011), is the error.
    static std::shared_ptr<CXMLDocument> createWithContentsOfURLEncodingOptions(const platform::URL& url,
                                                                                platform::StringEncoding encoding,
                                                                                unsigned options,
                                                                                platform::Error* error = nullptr);
    static std::shared_ptr<CXMLDocument> createWithContentsOfURLOptions(const platform::URL& url, unsigned options,
                                                                        platform::Error* error = nullptr);
    static std::shared_ptr<CXMLDocument> createWithXMLStringOptions(std::string_view xml, unsigned options,
                                                                    platform::Error* error = nullptr);

    // Creation: an empty document (version "1.0"), or one with the element as root.
    static std::shared_ptr<CXMLDocument> document();
    static std::shared_ptr<CXMLDocument> documentWithRootElement(const std::shared_ptr<CXMLElement>& element);

    // Takes ownership of a libxml2 document; use the factories above.
    explicit CXMLDocument(xmlDocPtr document);
    ~CXMLDocument() override;

    xmlDocPtr libXMLDocument() const { return reinterpret_cast<xmlDocPtr>(node()); }

    // Null when the document has no root element.
    std::shared_ptr<CXMLElement> rootElement() const;
    // The root element serialised as for nodes, without an XML declaration.
    std::string XMLStringWithOptions(unsigned options) const override;
    // libxml2's dump of the whole document, declaration included.
    platform::Data XMLDataWithOptions(unsigned options) const;
    platform::Data XMLData() const { return XMLDataWithOptions(0); }
    // "<CXMLDocument 0x... [0x...]> " and libxml2's indented dump.
    std::string description() const override;
    // A deep copy of the whole document, as a new document.
    std::shared_ptr<CXMLNode> copy() const override;

    // Adds a free-standing node as the document's last child (or before the child at
    // `index`; at or past the end it is appended).
    void addChild(const std::shared_ptr<CXMLNode>& child);
    void insertChildAtIndex(const std::shared_ptr<CXMLNode>& child, std::size_t index);

    // Every wrapper made for a node of this document.
    const std::deque<std::shared_ptr<CXMLNode>>& nodePool() const { return nodePool_; }

protected:
    const char* className() const override { return "CXMLDocument"; }

private:
    friend struct CXMLWrapperRegistry;
    static std::shared_ptr<CXMLDocument> wrap(xmlDocPtr document);
    void addToPool(const std::shared_ptr<CXMLNode>& wrapper);

    // In blocks, never one large buffer: freeing a buffer of tens of kilobytes makes the heap
    // sort every small block freed before it (the whole tree's, when the document goes), and
    // the next document's nodes come slower from the sorted lists.
    std::deque<std::shared_ptr<CXMLNode>> nodePool_;
    // This document, as every wrapper it pools refers to it (set by wrap()).
    std::weak_ptr<CXMLDocument> self_;
};
