// RVTwitterLibXMLParser: the streaming family of Twitter response parsers, on libxml2's
// text reader. Unlike the event-driven family it gives typed values: integers for ids and
// counts, booleans, dates for "created_at", and text with "&lt;" and "&gt;" written out.
// A reply that stops being well formed ends the reading: whatever was read before is
// reported as the result. No external entity or DTD is ever loaded, and a reply past the
// bounds of every reader of XML from outside (xml_input_limits.h) fails.
//
// The base holds the reader and the typed node readings; the four parsers
// (rv_twitter_libxml_parsers.h) walk their lists.
//
//   RVTwitterStatusesLibXMLParser::parserWithXML(data, delegate, identifier, 0, 0, url);
//
// Runs synchronously on the caller's thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"
#include "platform/foundation/url.h"
#include "platform/foundation/value.h"
#include "platform/foundation/xml_input_limits.h"
#include "src/share/twitter/rv_twitter_field_keys.h"
#include "src/share/twitter/rv_twitter_parser_delegate.h"

struct _xmlTextReader;

class RVTwitterLibXMLParser {
public:
    virtual ~RVTwitterLibXMLParser();

    const std::string& identifier() const { return identifier_; }
    int requestType() const { return requestType_; }
    int responseType() const { return responseType_; }
    const platform::Value& parsedObjects() const { return parsedObjects_; }

protected:
    RVTwitterLibXMLParser(std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate, std::string identifier,
                          int requestType, int responseType, std::optional<platform::URL> url);
    template <typename Parser>
    static std::shared_ptr<Parser> make(std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate,
                                        std::string identifier, int requestType, int responseType,
                                        std::optional<platform::URL> url) {
        std::shared_ptr<Parser> parser(new Parser(std::move(xml), std::move(delegate), std::move(identifier),
                                                  requestType, responseType, std::move(url)));
        if (!parser->run()) return nullptr;
        return parser;
    }

    // The walk over the document; the base reads nothing.
    virtual void parse() {}

    // One step of the reader: false at the end of the input or on a read failure.
    bool read();
    bool atElementStart() const;
    bool atElementEnd() const;
    bool isEmptyElement() const;
    std::string_view nodeName() const;

    // The element's text (its last text node), valid until the next read.
    std::optional<std::string_view> _nodeValue();
    std::optional<platform::Value> _nodeValueAsString();
    std::optional<platform::Value> _nodeValueAsInt();
    std::optional<platform::Value> _nodeValueAsBool();
    std::optional<platform::Value> _nodeValueAsDate();
    // Records: nothing for an empty element.
    std::optional<platform::Value> _statusDictionaryForNodeWithName(std::string_view name);
    std::optional<platform::Value> _userDictionaryForNodeWithName(std::string_view name);
    std::optional<platform::Value> _hashDictionaryForNodeWithName(std::string_view name);

    // Reads a record: calls `field` with the name of each element start inside it, until
    // the end of the element `name` (or of the input). Nothing for an empty element.
    template <typename Field>
    std::optional<platform::Value> readRecord(std::string_view name, Field field);

    void appendRecord(platform::Value record) { parsedObjects_.append(std::move(record)); }
    void addSourceTo(platform::Value& record) const;
    void _parsingDidEnd();
    void _parsingErrorOccurred(const platform::Error& error);

private:
    // Room made for a record's fields at once, so records fill without moving their entries.
    static constexpr std::size_t kExpectedFields = 32;
    bool run();

    std::weak_ptr<RVTwitterParserDelegate> delegate_;
    std::string identifier_;
    int requestType_;
    int responseType_;
    std::optional<platform::URL> url_;
    std::shared_ptr<const platform::Data> xml_;
    platform::Value parsedObjects_ = platform::Value::array();
    _xmlTextReader* reader_ = nullptr;
    platform::XMLNamespaceScope namespaces_;  // the declarations in scope
    bool stopped_ = false;                    // by too many of them: the reading failed
    std::string nodeText_;  // the last text _nodeValue() read; keeps its room from node to node
    RVTwitterFieldKeys fieldKeys_;
};

template <typename Field>
std::optional<platform::Value> RVTwitterLibXMLParser::readRecord(std::string_view name, Field field) {
    if (!reader_ || isEmptyElement()) return std::nullopt;
    platform::Value record = platform::Value::dictionary();
    record.mutableDictionary().reserve(kExpectedFields);
    while (read()) {
        if (atElementStart()) {
            platform::ValueString key = fieldKeys_.key(nodeName());
            if (std::optional<platform::Value> value = field(key.view())) record.set(std::move(key), std::move(*value));
        } else if (atElementEnd() && nodeName() == name) {
            break;
        }
    }
    return record;
}
