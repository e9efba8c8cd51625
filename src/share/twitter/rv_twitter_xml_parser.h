// RVTwitterXMLParser: the event-driven family of Twitter response parsers (the one the
// engine uses), on the platform's XML parser. Each parser turns one XML reply into an
// array of dictionaries of text (with a few booleans and numbers) and reports it, or the
// parse error, to its delegate before its factory returns.
//
// The base keeps the current record being filled and the last element opened: text goes
// to the string stored under that element's name in the current record; the elements
// "protected", "truncated" and "following" become booleans (YES exactly for "true") when
// they end. A field's text is gathered as it comes and stored once, when the next element
// event shows it complete; its key takes the field's place in the record all the same. The four parsers (rv_twitter_xml_parsers.h) decide which elements start
// records and nested records.
//
// Runs synchronously on the caller's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/data.h"
#include "platform/foundation/value.h"
#include "platform/foundation/xml_parser.h"
#include "src/share/twitter/rv_twitter_field_keys.h"
#include "src/share/twitter/rv_twitter_parser_delegate.h"

class RVTwitterXMLParser : public platform::XMLParserDelegate {
public:
    const std::string& identifier() const { return identifier_; }
    int requestType() const { return requestType_; }
    int responseType() const { return responseType_; }
    const std::shared_ptr<const platform::Data>& xml() const { return xml_; }
    const platform::Value& parsedObjects() const { return parsedObjects_; }
    std::optional<std::string_view> lastOpenedElement() const {
        return hasLastOpenedElement_ ? std::optional<std::string_view>(lastOpenedElement_) : std::nullopt;
    }
    void setLastOpenedElement(std::optional<std::string_view> name) {
        hasLastOpenedElement_ = name.has_value();
        lastOpenedElement_.assign(name.value_or(""));  // keeps its room from element to element
    }

protected:
    RVTwitterXMLParser(std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate, std::string identifier,
                       int requestType, int responseType);
    // Runs the parse to its end and reports.
    void parse();

    // Tags the current record with the request type, unless it already is.
    void addSource();
    // Appends a new record to the result and makes it current.
    void startRecord();
    // A new dictionary stored in the current record under `name`, made current.
    void startNestedRecord(std::string_view name);
    // A string under `name` in the current record, holding the text up to the next
    // element event.
    void startField(std::string_view name);
    // The last record of the result becomes current again.
    void returnToRecord();
    bool hasCurrentNode() const { return currentNode_ != nullptr; }
    // Leaves the current record, if any: text and fields go nowhere until the next one.
    void clearCurrentNode();
    platform::Dictionary* currentNode() { return currentNode_; }

    // The platform parser's events; subclasses extend the element ones.
    void parserDidStartElement(platform::XMLParser&, std::string_view elementName, std::string_view, std::string_view,
                               const platform::XMLAttributes&) override;
    void parserDidEndElement(platform::XMLParser&, std::string_view elementName, std::string_view,
                             std::string_view) override;
    void parserFoundCharacters(platform::XMLParser&, std::string_view characters) override;
    void parserDidEndDocument(platform::XMLParser&) override;
    void parserParseErrorOccurred(platform::XMLParser&, const platform::Error& error) override;

private:
    // Stores the field being read, if any, with the text it has.
    void finishField();
    // Stores the field being read as `value`.
    void storeField(platform::Value value);

    std::weak_ptr<RVTwitterParserDelegate> delegate_;
    std::string identifier_;
    int requestType_;
    int responseType_;
    std::shared_ptr<const platform::Data> xml_;
    platform::Value parsedObjects_ = platform::Value::array();
    platform::Dictionary* currentNode_ = nullptr;  // inside parsedObjects_, never shared, so it stays put
    // Room made for a record's and a nested record's fields at once: as many as the last
    // such record had, so the records of a reply, all of one shape, fill without moving
    // their entries.
    std::size_t recordFields_ = 32;
    std::size_t nestedFields_ = 32;
    std::string lastOpenedElement_;
    bool hasLastOpenedElement_ = false;
    // The field being read: its key and its text so far (the text keeps its room from
    // field to field).
    bool readingField_ = false;
    platform::ValueString fieldKey_;
    std::string fieldText_;
    RVTwitterFieldKeys fieldKeys_;
};
