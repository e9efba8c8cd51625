/*
 * The four event-driven parsers, each built by a factory that hands its arguments to make(). The
 * statuses, users and messages parsers share startElementFor and endElementFor and differ only in
 * which element names a record and which name nested records. Statuses use "status" with a nested
 * "user"; users reverse these; messages use "direct_message" with nested "sender" and "recipient".
 * The miscellaneous parser opens one record at the first element and makes every element a field
 * of it, turning "remaining_hits" into a number. Each override runs the base event first, so the
 * pending field is stored before the record structure changes.
 */
#include "src/share/twitter/rv_twitter_xml_parsers.h"

// --- statuses (and the shape the users and messages parsers share) ------------------------

std::shared_ptr<RVTwitterStatusesParser> RVTwitterStatusesParser::parserWithXML(
    std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate, std::string identifier, int requestType,
    int responseType) {
    return make<RVTwitterStatusesParser>(std::move(xml), std::move(delegate), std::move(identifier), requestType,
                                         responseType);
}

void RVTwitterStatusesParser::startElementFor(std::string_view name, std::string_view record,
                                              std::string_view nested1, std::string_view nested2) {
    // Trace for "<statuses><status><id>1</id><user><id>2</id></user></status></statuses>":
    // "statuses" starts a field that is dropped because there is no record yet. "status" opens a
    // record, and "id" is stored as "1" at its end. "user" opens a nested dictionary holding id
    // "2", and the end of "user" returns to the status. The end of "status" tags the status and
    // leaves it.
    if (name == record)
        startRecord();
    else if (name == nested1 || name == nested2)
        startNestedRecord(name);
    else
        startField(name);
}

void RVTwitterStatusesParser::endElementFor(std::string_view name, std::string_view record, std::string_view nested1,
                                            std::string_view nested2) {
    if (name == nested1 || name == nested2) {
        // The last record in the result is always the one that holds this nested dictionary,
        // because records are only ever appended.
        returnToRecord();
    } else if (name == record) {
        // Tagging has to come before leaving the record, since addSource writes to the current
        // node and does nothing without one.
        addSource();
        clearCurrentNode();
    }
}

void RVTwitterStatusesParser::parserDidStartElement(platform::XMLParser& parser, std::string_view elementName,
                                                    std::string_view uri, std::string_view qname,
                                                    const platform::XMLAttributes& attributes) {
    // The base runs first so the pending field is stored in the dictionary it was started in; if
    // startElementFor ran first, a new record or nested record would receive the field.
    RVTwitterXMLParser::parserDidStartElement(parser, elementName, uri, qname, attributes);
    startElementFor(elementName, "status", "user", {});
}

void RVTwitterStatusesParser::parserDidEndElement(platform::XMLParser& parser, std::string_view elementName,
                                                  std::string_view uri, std::string_view qname) {
    // The base runs first so the last field and any flag conversion land in the nested record
    // before returnToRecord switches back to the outer one.
    RVTwitterXMLParser::parserDidEndElement(parser, elementName, uri, qname);
    endElementFor(elementName, "status", "user", {});
}

// --- users ----------------------------------------------------------------------------------

std::shared_ptr<RVTwitterUsersParser> RVTwitterUsersParser::parserWithXML(std::shared_ptr<const platform::Data> xml,
                                                                          std::weak_ptr<RVTwitterParserDelegate> delegate,
                                                                          std::string identifier, int requestType,
                                                                          int responseType) {
    return make<RVTwitterUsersParser>(std::move(xml), std::move(delegate), std::move(identifier), requestType,
                                      responseType);
}

void RVTwitterUsersParser::parserDidStartElement(platform::XMLParser& parser, std::string_view elementName,
                                                 std::string_view uri, std::string_view qname,
                                                 const platform::XMLAttributes& attributes) {
    RVTwitterXMLParser::parserDidStartElement(parser, elementName, uri, qname, attributes);
    // The same shape as statuses with the roles swapped: each user is a record, and the status
    // inside it is a nested dictionary.
    startElementFor(elementName, "user", "status", {});
}

void RVTwitterUsersParser::parserDidEndElement(platform::XMLParser& parser, std::string_view elementName,
                                               std::string_view uri, std::string_view qname) {
    RVTwitterXMLParser::parserDidEndElement(parser, elementName, uri, qname);
    endElementFor(elementName, "user", "status", {});
}

// --- direct messages --------------------------------------------------------------------------

std::shared_ptr<RVTwitterMessagesParser> RVTwitterMessagesParser::parserWithXML(
    std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate, std::string identifier, int requestType,
    int responseType) {
    return make<RVTwitterMessagesParser>(std::move(xml), std::move(delegate), std::move(identifier), requestType,
                                         responseType);
}

void RVTwitterMessagesParser::parserDidStartElement(platform::XMLParser& parser, std::string_view elementName,
                                                    std::string_view uri, std::string_view qname,
                                                    const platform::XMLAttributes& attributes) {
    RVTwitterXMLParser::parserDidStartElement(parser, elementName, uri, qname, attributes);
    // A message has two nested dictionaries, one per party, and both return to the same message
    // record when they end.
    startElementFor(elementName, "direct_message", "sender", "recipient");
}

void RVTwitterMessagesParser::parserDidEndElement(platform::XMLParser& parser, std::string_view elementName,
                                                  std::string_view uri, std::string_view qname) {
    RVTwitterXMLParser::parserDidEndElement(parser, elementName, uri, qname);
    endElementFor(elementName, "direct_message", "sender", "recipient");
}

// --- miscellaneous ------------------------------------------------------------------------------

std::shared_ptr<RVTwitterMiscParser> RVTwitterMiscParser::parserWithXML(std::shared_ptr<const platform::Data> xml,
                                                                        std::weak_ptr<RVTwitterParserDelegate> delegate,
                                                                        std::string identifier, int requestType,
                                                                        int responseType) {
    return make<RVTwitterMiscParser>(std::move(xml), std::move(delegate), std::move(identifier), requestType,
                                     responseType);
}

void RVTwitterMiscParser::parserDidStartElement(platform::XMLParser& parser, std::string_view elementName,
                                                std::string_view uri, std::string_view qname,
                                                const platform::XMLAttributes& attributes) {
    RVTwitterXMLParser::parserDidStartElement(parser, elementName, uri, qname, attributes);
    // startedDocument_ is never reset, so the whole reply fills one record. The root element also
    // becomes a field, holding whatever text comes before its first child.
    if (!startedDocument_) {
        startedDocument_ = true;
        startRecord();
    }
    // Every element, however deep, becomes a field of the one record, so nesting is flattened.
    startField(elementName);
}

void RVTwitterMiscParser::parserDidEndElement(platform::XMLParser& parser, std::string_view elementName,
                                              std::string_view uri, std::string_view qname) {
    RVTwitterXMLParser::parserDidEndElement(parser, elementName, uri, qname);
    // By this point the base end handler has stored the field, so find sees its text. For example,
    // "<remaining_hits>150</remaining_hits>" becomes the number 150.
    if (elementName != "remaining_hits" || !currentNode()) return;
    if (platform::Value* hits = currentNode()->find(elementName); hits && hits->isString())
        *hits = platform::Value(platform::stringLongLongValue(hits->asString()));
}
