// The four event-driven Twitter response parsers (see rv_twitter_xml_parser.h):
// - statuses: each "status" is a record, its "user" a nested record under "user";
// - users: each "user" is a record, its "status" a nested record under "status";
// - messages: each "direct_message" is a record, "sender" and "recipient" nested records;
// - miscellaneous: one record for the whole document, every element a field, and
//   "remaining_hits" a number.
// Every top-level record of the first three carries "source_api_request_type".
//
//   RVTwitterStatusesParser::parserWithXML(data, engine, identifier, requestType, responseType);
//   // the engine has been told before this returns
#pragma once

#include "src/share/twitter/rv_twitter_xml_parser.h"

// RVTwitterStatusesParser is also the base of the other three parsers, so they inherit its make
// template and its startElementFor and endElementFor helpers and override only the two XML
// callbacks.
class RVTwitterStatusesParser : public RVTwitterXMLParser {
public:
    static std::shared_ptr<RVTwitterStatusesParser> parserWithXML(std::shared_ptr<const platform::Data> xml,
                                                                  std::weak_ptr<RVTwitterParserDelegate> delegate,
                                                                  std::string identifier, int requestType,
                                                                  int responseType);

protected:
    using RVTwitterXMLParser::RVTwitterXMLParser;
    // Uses new instead of std::make_shared because the constructors are protected and inherited
    // through using declarations. The friend declarations in the three subclasses let this
    // base-class template reach their constructors too.
    template <typename Parser>
    static std::shared_ptr<Parser> make(std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate,
                                        std::string identifier, int requestType, int responseType) {
        std::shared_ptr<Parser> parser(
            new Parser(std::move(xml), std::move(delegate), std::move(identifier), requestType, responseType));
        // The whole document is parsed inside make, before the caller gets the pointer, so the
        // returned parser has already finished its work and needs no further call.
        parser->parse();
        return parser;
    }
    // The record element, and the nested ones that return to it when they end.
    void startElementFor(std::string_view name, std::string_view record, std::string_view nested1,
                         std::string_view nested2);
    // Must be called with the same record and nested names that were passed to startElementFor for
    // this parser, so that the end of a nested element returns to the record it belongs to.
    void endElementFor(std::string_view name, std::string_view record, std::string_view nested1,
                       std::string_view nested2);

    // Each parser answers the platform XML parser's start callback here. The subclasses replace
    // this override and keep the helpers, passing their own record and nested element names.
    void parserDidStartElement(platform::XMLParser& parser, std::string_view elementName, std::string_view uri,
                               std::string_view qname, const platform::XMLAttributes& attributes) override;
    void parserDidEndElement(platform::XMLParser& parser, std::string_view elementName, std::string_view uri,
                             std::string_view qname) override;
};

// Has the same factory shape as its base. Only the element callbacks differ, so the record and
// nested names here are "user" and "status", the reverse of the base parser.
class RVTwitterUsersParser : public RVTwitterStatusesParser {
public:
    static std::shared_ptr<RVTwitterUsersParser> parserWithXML(std::shared_ptr<const platform::Data> xml,
                                                               std::weak_ptr<RVTwitterParserDelegate> delegate,
                                                               std::string identifier, int requestType,
                                                               int responseType);

protected:
    using RVTwitterStatusesParser::RVTwitterStatusesParser;
    // Lets RVTwitterStatusesParser::make<RVTwitterUsersParser> call this class's protected
    // constructor. Without it the factory template would not compile for this type.
    friend class RVTwitterStatusesParser;
    void parserDidStartElement(platform::XMLParser& parser, std::string_view elementName, std::string_view uri,
                               std::string_view qname, const platform::XMLAttributes& attributes) override;
    void parserDidEndElement(platform::XMLParser& parser, std::string_view elementName, std::string_view uri,
                             std::string_view qname) override;
};

// Uses one record with two nested elements, "sender" and "recipient", which fills both nested-name
// slots of the helpers.
class RVTwitterMessagesParser : public RVTwitterStatusesParser {
public:
    static std::shared_ptr<RVTwitterMessagesParser> parserWithXML(std::shared_ptr<const platform::Data> xml,
                                                                  std::weak_ptr<RVTwitterParserDelegate> delegate,
                                                                  std::string identifier, int requestType,
                                                                  int responseType);

protected:
    using RVTwitterStatusesParser::RVTwitterStatusesParser;
    // Needed for the same reason as in RVTwitterUsersParser: the base class's make must reach the
    // protected constructor.
    friend class RVTwitterStatusesParser;
    void parserDidStartElement(platform::XMLParser& parser, std::string_view elementName, std::string_view uri,
                               std::string_view qname, const platform::XMLAttributes& attributes) override;
    void parserDidEndElement(platform::XMLParser& parser, std::string_view elementName, std::string_view uri,
                             std::string_view qname) override;
};

// Inherits the record helpers but builds a single record for the whole document, so it keeps its
// own per-document flag.
class RVTwitterMiscParser : public RVTwitterStatusesParser {
public:
    static std::shared_ptr<RVTwitterMiscParser> parserWithXML(std::shared_ptr<const platform::Data> xml,
                                                              std::weak_ptr<RVTwitterParserDelegate> delegate,
                                                              std::string identifier, int requestType,
                                                              int responseType);

protected:
    using RVTwitterStatusesParser::RVTwitterStatusesParser;
    friend class RVTwitterStatusesParser;
    void parserDidStartElement(platform::XMLParser& parser, std::string_view elementName, std::string_view uri,
                               std::string_view qname, const platform::XMLAttributes& attributes) override;
    void parserDidEndElement(platform::XMLParser& parser, std::string_view elementName, std::string_view uri,
                             std::string_view qname) override;

private:
    // Starts false in every new parser. Because make builds a fresh parser for each document, its
    // value never carries over from one document to the next.
    bool startedDocument_ = false;
};
