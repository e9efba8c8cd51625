/*
 * Defines the factories and the list walks of the four streaming parsers. Each factory hands its
 * arguments to the base's make(), which builds the parser and runs it. Each parse() reads the
 * reply node by node and turns each item's element start into a typed record through the base's
 * record readers. The walk stops at the end of the list element or at the end of the input.
 * Direct-message records are typed field by field here; the other record shapes come from the
 * base.
 */
#include "src/share/twitter/rv_twitter_libxml_parsers.h"

// Writes one parserWithXML per class; the null that make() answers when run() fails passes
// straight through to the caller.
#define RV_TWITTER_LIBXML_FACTORY(Name)                                                                              \
    std::shared_ptr<Name> Name::parserWithXML(std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> d,          \
                                              std::string identifier, int requestType, int responseType,             \
                                              std::optional<platform::URL> url) {                                    \
        return make<Name>(std::move(xml), std::move(d), std::move(identifier), requestType, responseType,            \
                          std::move(url));                                                                           \
    }

RV_TWITTER_LIBXML_FACTORY(RVTwitterStatusesLibXMLParser)
RV_TWITTER_LIBXML_FACTORY(RVTwitterUsersLibXMLParser)
RV_TWITTER_LIBXML_FACTORY(RVTwitterMessagesLibXMLParser)
RV_TWITTER_LIBXML_FACTORY(RVTwitterMiscLibXMLParser)

#undef RV_TWITTER_LIBXML_FACTORY

void RVTwitterStatusesLibXMLParser::parse() {
    // read() turns false at the end of the input or on a read failure, so a reply cut short keeps
    // the records appended before that point.
    while (read()) {
        if (atElementStart() && nodeName() == "status") {
            // The record readers answer nothing for an empty element such as "<status/>", so no
            // record is appended for it.
            if (auto record = _statusDictionaryForNodeWithName("status")) appendRecord(std::move(*record));
        } else if (atElementEnd() && nodeName() == "statuses") {
            break;
        }
    }
}

void RVTwitterUsersLibXMLParser::parse() {
    while (read()) {
        if (atElementStart() && nodeName() == "user") {
            if (auto record = _userDictionaryForNodeWithName("user")) appendRecord(std::move(*record));
        } else if (atElementEnd() && nodeName() == "users") {
            break;
        }
    }
}

void RVTwitterMessagesLibXMLParser::parse() {
    while (read()) {
        if (atElementStart() && nodeName() == "direct_message") {
            if (auto record = _directMessageDictionaryForNodeWithName("direct_message"))
                appendRecord(std::move(*record));
        } else if (atElementEnd() && nodeName() == "direct-messages") {
            break;
        }
    }
}

std::optional<platform::Value> RVTwitterMessagesLibXMLParser::_directMessageDictionaryForNodeWithName(
    std::string_view name) {
    auto record = readRecord(name, [this](std::string_view key) -> std::optional<platform::Value> {
        // Passing `key` as the name makes readRecord stop at that nested element's own end, so the
        // sender's fields do not spill into the message record.
        if (key == "sender" || key == "recipient") return _userDictionaryForNodeWithName(key);
        if (key == "id" || key == "sender_id" || key == "recipient_id") return _nodeValueAsInt();
        if (key == "created_at") return _nodeValueAsDate();
        if (key == "protected") return _nodeValueAsBool();
        return _nodeValueAsString();
    });
    // Only a record that was actually read gets "source_api_request_type".
    if (record) addSourceTo(*record);
    return record;
}

void RVTwitterMiscLibXMLParser::parse() {
    while (read()) {
        // The walk ends at the first element end the loop itself meets, whatever its name.
        if (atElementEnd()) break;
        if (!atElementStart()) continue;
        if (nodeName() == "hash") {
            if (auto record = _hashDictionaryForNodeWithName("hash")) appendRecord(std::move(*record));
        } else {
            // Copied into a string before _nodeValue() runs, so the key does not rest on a view
            // into the reader's current node.
            std::string name(nodeName());
            if (auto text = _nodeValue()) appendRecord(platform::Value::dictionary({{name, *text}}));
        }
    }
}
