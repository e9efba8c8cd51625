/*
 * The base of the event-driven family. It sets itself as the platform XMLParser's delegate and
 * fills parsedObjects_ from the events through currentNode_, the dictionary being filled. Text is
 * kept one field at a time and stored when the next element event arrives. Each element start
 * first stores the pending field; each element end stores it or turns a flag field into a boolean.
 * Results are reported from the end-of-document and error callbacks.
 */
#include "src/share/twitter/rv_twitter_xml_parser.h"

#include "src/share/twitter/rv_twitter_types.h"

RVTwitterXMLParser::RVTwitterXMLParser(std::shared_ptr<const platform::Data> xml, std::weak_ptr<RVTwitterParserDelegate> delegate,
                                       std::string identifier, int requestType, int responseType)
    : delegate_(std::move(delegate)),
      identifier_(std::move(identifier)),
      requestType_(requestType),
      responseType_(responseType),
      xml_(std::move(xml)) {}

void RVTwitterXMLParser::parse() {
    platform::XMLParser parser(xml_);
    parser.setDelegate(this);
    // With namespace processing and prefixes off, element names arrive as written, which is what
    // the subclasses compare against.
    parser.setShouldProcessNamespaces(false);
    parser.setShouldReportNamespacePrefixes(false);
    parser.setShouldResolveExternalEntities(false);
    parser.parse();
    finishField();  // a parse that broke off keeps the text read so far
    // Cleared so that no later call writes through a pointer left over from this parse.
    currentNode_ = nullptr;
}

void RVTwitterXMLParser::clearCurrentNode() {
    // The size is remembered so the next startRecord reserves that much room; for example, a
    // status with 20 fields makes the next status reserve 20.
    if (currentNode_) recordFields_ = currentNode_->size();
    currentNode_ = nullptr;
}

void RVTwitterXMLParser::addSource() {
    // A record that already holds the key, even from an element of that name in the reply, keeps
    // its value.
    if (currentNode_ && !currentNode_->contains(kRVTwitterSourceRequestTypeKey))
        currentNode_->set(kRVTwitterSourceRequestTypeKey, requestType_);
}

void RVTwitterXMLParser::startRecord() {
    parsedObjects_.append(platform::Value::dictionary());
    // The pointer is taken only after the append, so it points to the new last record.
    currentNode_ = &parsedObjects_.mutableArray().back().mutableDictionary();
    currentNode_->reserve(recordFields_);
}

void RVTwitterXMLParser::startNestedRecord(std::string_view name) {
    if (!currentNode_) return;
    currentNode_->set(fieldKeys_.key(name), platform::Value::dictionary());
    currentNode_ = &currentNode_->find(name)->mutableDictionary();
    currentNode_->reserve(nestedFields_);
}

void RVTwitterXMLParser::startField(std::string_view name) {
    // With no current record the element is ignored, so text outside any record, such as the list
    // element's whitespace, is dropped.
    if (!currentNode_) return;
    readingField_ = true;
    fieldKey_ = fieldKeys_.key(name);
    fieldText_.clear();
}

void RVTwitterXMLParser::finishField() {
    // A field with no text is still stored, as an empty string: "<name/>" gives "".
    if (readingField_) storeField(platform::Value(fieldText_));
}

void RVTwitterXMLParser::storeField(platform::Value value) {
    // Cleared first so that a later finishField cannot store the same field again.
    readingField_ = false;
    // Nothing has touched the record since the field started, so the key goes where it
    // would have gone then.
    currentNode_->set(std::move(fieldKey_), std::move(value));
}

void RVTwitterXMLParser::returnToRecord() {
    // Remembers the nested record's size for the next startNestedRecord; the current node becomes
    // null when there are no records yet.
    if (currentNode_) nestedFields_ = currentNode_->size();
    auto& records = parsedObjects_.mutableArray();
    currentNode_ = records.empty() ? nullptr : &records.back().mutableDictionary();
}

void RVTwitterXMLParser::parserDidStartElement(platform::XMLParser&, std::string_view elementName, std::string_view,
                                               std::string_view, const platform::XMLAttributes&) {
    // Any element start ends the pending field, so text that comes after a child element starts is
    // not added to the parent's field.
    finishField();
    setLastOpenedElement(elementName);
}

void RVTwitterXMLParser::parserFoundCharacters(platform::XMLParser&, std::string_view characters) {
    // Text only ever goes to the field the last element start made; any other text (of a
    // record element, or after an element ended) has no string to go to and is dropped.
    if (readingField_) fieldText_.append(characters);
}

void RVTwitterXMLParser::parserDidEndElement(platform::XMLParser&, std::string_view elementName, std::string_view,
                                             std::string_view) {
    setLastOpenedElement(std::nullopt);
    // Every element other than the three flags only has its pending field stored.
    if (elementName != "protected" && elementName != "truncated" && elementName != "following") {
        finishField();
        return;
    }
    // For example, "<protected>true</protected>" stores true; "True", "1" or an empty text store
    // false.
    if (readingField_ && fieldKey_ == elementName) {  // the usual case: the flag's own text is complete
        storeField(platform::Value(fieldText_ == "true"));
        return;
    }
    // The flag's text was already stored as a string because an element started inside it; that
    // string is now turned into a boolean. A value that is already a boolean is left unchanged.
    finishField();
    if (!currentNode_) return;
    if (platform::Value* text = currentNode_->find(elementName); text && text->isString())
        *text = platform::Value(text->asString() == "true");
}

void RVTwitterXMLParser::parserDidEndDocument(platform::XMLParser&) {
    // When the delegate is gone, nothing is reported, and the records stay readable through
    // parsedObjects().
    if (auto delegate = delegate_.lock())
        delegate->parsingSucceededForRequestOfResponseTypeWithParsedObjects(identifier_, responseType_, parsedObjects_);
}

void RVTwitterXMLParser::parserParseErrorOccurred(platform::XMLParser&, const platform::Error& error) {
    if (auto delegate = delegate_.lock())
        delegate->parsingFailedForRequestOfResponseTypeWithError(identifier_, responseType_, error);
}
