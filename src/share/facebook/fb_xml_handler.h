// FBXMLHandler: turns a REST reply (XML) into values as the platform's event-driven parser
// reads it. An element becomes its text when it holds text (white space alone is dropped),
// a dictionary of its children by name (a later child replaces an earlier one of the same
// name), an array of its children when it carries list="true" (a child with text then
// becomes a one-entry dictionary {name: text}), or null when it holds nothing.
//
//   FBXMLHandler handler;
//   platform::XMLParser parser(reply);
//   parser.setDelegate(&handler);
//   if (parser.parse()) use(handler.rootName(), handler.rootObject());
//
// One handler serves one parse; used on one thread.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/error.h"
#include "platform/foundation/value.h"
#include "platform/foundation/xml_parser.h"

class FBXMLHandler : public platform::XMLParserDelegate {
public:
    const platform::Error& parseError() const { return parseError_; }
    const std::string& rootName() const { return rootName_; }
    const platform::Value& rootObject() const { return rootObject_; }

    void parserDidStartElement(platform::XMLParser& parser, std::string_view elementName, std::string_view namespaceURI,
                               std::string_view qualifiedName, const platform::XMLAttributes& attributes) override;
    void parserFoundCharacters(platform::XMLParser& parser, std::string_view characters) override;
    void parserDidEndElement(platform::XMLParser& parser, std::string_view elementName, std::string_view namespaceURI,
                             std::string_view qualifiedName) override;
    void parserParseErrorOccurred(platform::XMLParser& parser, const platform::Error& error) override;

private:
    void flushCharacters();

    std::vector<platform::Value> stack_;
    std::vector<std::string> nameStack_;
    platform::Value rootObject_;
    std::string rootName_;
    std::string chars_;
    platform::Error parseError_;
};
