// XMLParser: the platform's event-driven XML parser. It reads a document held in memory
// and tells its delegate, in document order, about the document's start, each element's
// start (with its attributes) and end, the text between them, and the end of the
// document, or the first fatal error, after which it stops.
//
// Character data comes in one or more pieces per text run; CDATA sections, character
// references, the predefined entities and entities declared in the document's internal
// subset arrive as ordinary characters. Nothing outside the given bytes is ever read: no
// external DTD, no external entity (whatever the switch below says; a reference to one
// is an error) and nothing from the network. What entity substitution makes in the whole
// document is bounded (xml_input_limits.h): past the bound the parse fails with
// kXMLEntitySubstitutionError. A document with a tag of more attributes than any real one
// fails unparsed with kXMLTooManyAttributesError, one of more distinct names than any real
// one with kXMLTooManyNamesError, and the parse stops with kXMLTooManyNamespacesError at an
// element that puts more namespace declarations in scope than any real document does.
//
// Switches, all off by default, as on the platform:
// - namespace processing: element names are local names and the namespace URI and
//   qualified name are given; off, the element name is the name as written and the other
//   two are empty, and namespace declarations are plain attributes;
// - namespace prefix reports: the start and end of each prefix mapping;
// - external-entity resolution: kept for callers that set it; no entity is loaded.
//
//   struct Titles : platform::XMLParserDelegate {
//       void parserFoundCharacters(platform::XMLParser&, std::string_view text) override { ... }
//   } titles;
//   platform::XMLParser parser(data);
//   parser.setDelegate(&titles);
//   if (!parser.parse()) report(parser.parserError());
//
// The parse runs to its end inside parse(), on the calling thread; the delegate is not
// owned and only needs to outlive that call. One parser serves one parse.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/foundation/xml_input_limits.h"

namespace platform {

inline constexpr const char* kXMLParserErrorDomain = "NSXMLParserErrorDomain";
// The parser's error codes are libxml2's (the platform's numbering); these two are its own.
namespace xml_parser_error {
inline constexpr long kInternalError = 1;
inline constexpr long kDocumentEmptyError = 4;  // no byte to read, or none left once converted
inline constexpr long kDelegateAbortedParseError = 512;
}  // namespace xml_parser_error

// Attributes of one element, in document order, keyed by their name as written.
using XMLAttributes = std::vector<std::pair<std::string, std::string>>;
// The value of the attribute `name`, if the element has one.
std::optional<std::string_view> attributeValue(const XMLAttributes& attributes, std::string_view name);

class XMLParser;

// Every method is optional; the views are valid for the call only.
class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;
    virtual void parserDidStartDocument(XMLParser& parser) {}
    virtual void parserDidEndDocument(XMLParser& parser) {}
    virtual void parserDidStartElement(XMLParser& parser, std::string_view elementName, std::string_view namespaceURI,
                                       std::string_view qualifiedName, const XMLAttributes& attributes) {}
    virtual void parserDidEndElement(XMLParser& parser, std::string_view elementName, std::string_view namespaceURI,
                                     std::string_view qualifiedName) {}
    virtual void parserDidStartMappingPrefix(XMLParser& parser, std::string_view prefix, std::string_view namespaceURI) {}
    virtual void parserDidEndMappingPrefix(XMLParser& parser, std::string_view prefix) {}
    virtual void parserFoundCharacters(XMLParser& parser, std::string_view characters) {}
    virtual void parserFoundIgnorableWhitespace(XMLParser& parser, std::string_view whitespace) {}
    virtual void parserFoundAttributeDeclaration(XMLParser& parser, std::string_view attributeName,
                                                 std::string_view elementName, std::string_view type,
                                                 std::string_view defaultValue) {}
    virtual void parserParseErrorOccurred(XMLParser& parser, const Error& error) {}
};

class XMLParser {
public:
    explicit XMLParser(Data data);
    // Shares the bytes instead of copying them (a null pointer reads as no bytes).
    explicit XMLParser(std::shared_ptr<const Data> data);
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    XMLParserDelegate* delegate() const { return delegate_; }
    void setDelegate(XMLParserDelegate* delegate) { delegate_ = delegate; }

    bool shouldProcessNamespaces() const { return processNamespaces_; }
    void setShouldProcessNamespaces(bool on) { processNamespaces_ = on; }
    bool shouldReportNamespacePrefixes() const { return reportPrefixes_; }
    void setShouldReportNamespacePrefixes(bool on) { reportPrefixes_ = on; }
    bool shouldResolveExternalEntities() const { return resolveExternalEntities_; }
    void setShouldResolveExternalEntities(bool on) { resolveExternalEntities_ = on; }

    // Parses the whole document; true when it was well formed and not aborted. A second
    // call parses nothing and answers false.
    bool parse();
    // From a delegate callback: stops the parse, which then fails with
    // kDelegateAbortedParseError (reported to the delegate like any error).
    void abortParsing();
    // The error that ended the parse (none after a successful one).
    const Error& parserError() const { return error_; }

    // Where the parser is, during a callback (1-based).
    int lineNumber() const;
    int columnNumber() const;

private:
    struct Events;
    friend struct Events;
    void fail(long code, std::string description);

    std::shared_ptr<const Data> data_;
    XMLParserDelegate* delegate_ = nullptr;
    bool processNamespaces_ = false;
    bool reportPrefixes_ = false;
    bool resolveExternalEntities_ = false;
    bool used_ = false;
    bool failed_ = false;
    Error error_;
    void* context_ = nullptr;  // libxml2's parser context while parsing
    std::vector<std::vector<std::string>> prefixStack_;  // prefixes mapped by each open element
    XMLAttributes attributes_;                          // reused from element to element
    std::string scratch_;                               // a qualified name being built
    std::size_t entityBytesLeft_ = 0;                   // substitution the document may still make
    std::size_t depth_ = 0;                             // of the element read next
    XMLNamespaceScope namespaces_;                      // the declarations in scope
};

}  // namespace platform
