#include "src/share/twitter/rv_twitter_xml_parser.h"

#include "src/share/twitter/rv_twitter_types.h"

RVTwitterXMLParser::RVTwitterXMLParser(platform::Data xml, std::weak_ptr<RVTwitterParserDelegate> delegate,
                                       std::string identifier, int requestType, int responseType)
    : delegate_(std::move(delegate)),
      identifier_(std::move(identifier)),
      requestType_(requestType),
      responseType_(responseType),
      xml_(std::move(xml)) {}

void RVTwitterXMLParser::parse() {
    platform::XMLParser parser(xml_);
    parser.setDelegate(this);
    parser.setShouldProcessNamespaces(false);
    parser.setShouldReportNamespacePrefixes(false);
    parser.setShouldResolveExternalEntities(false);
    parser.parse();
    currentNode_ = nullptr;
}

void RVTwitterXMLParser::addSource() {
    if (currentNode_ && !currentNode_->contains(kRVTwitterSourceRequestTypeKey))
        currentNode_->set(kRVTwitterSourceRequestTypeKey, requestType_);
}

void RVTwitterXMLParser::startRecord() {
    parsedObjects_.append(platform::Value::dictionary());
    currentNode_ = &parsedObjects_.mutableArray().back().mutableDictionary();
}

void RVTwitterXMLParser::startNestedRecord(std::string_view name) {
    if (!currentNode_) return;
    currentNode_->set(std::string(name), platform::Value::dictionary());
    currentNode_ = &currentNode_->find(name)->mutableDictionary();
}

void RVTwitterXMLParser::startField(std::string_view name) {
    if (currentNode_) currentNode_->set(std::string(name), platform::Value(std::string()));
}

void RVTwitterXMLParser::returnToRecord() {
    auto& records = parsedObjects_.mutableArray();
    currentNode_ = records.empty() ? nullptr : &records.back().mutableDictionary();
}

// Text is gathered while its element is the last opened one and added to the element's
// string at the next element event (the current record cannot change in between).
void RVTwitterXMLParser::flushText() {
    if (pendingText_.empty()) return;
    if (lastOpenedElement_ && currentNode_) {
        platform::Value* text = currentNode_->find(*lastOpenedElement_);
        if (text && text->isString()) {
            std::string joined = text->asString() + pendingText_;
            text->assignEmptyString() = std::move(joined);
        }
    }
    pendingText_.clear();
}

void RVTwitterXMLParser::parserDidStartElement(platform::XMLParser&, std::string_view elementName, std::string_view,
                                               std::string_view, const platform::XMLAttributes&) {
    flushText();
    lastOpenedElement_ = std::string(elementName);
}

void RVTwitterXMLParser::parserFoundCharacters(platform::XMLParser&, std::string_view characters) {
    if (lastOpenedElement_ && currentNode_) pendingText_.append(characters);
}

void RVTwitterXMLParser::parserDidEndElement(platform::XMLParser&, std::string_view elementName, std::string_view,
                                             std::string_view) {
    flushText();
    lastOpenedElement_.reset();
    if (!currentNode_ || (elementName != "protected" && elementName != "truncated" && elementName != "following"))
        return;
    if (platform::Value* text = currentNode_->find(elementName); text && text->isString())
        *text = platform::Value(text->asString() == "true");
}

void RVTwitterXMLParser::parserDidEndDocument(platform::XMLParser&) {
    flushText();
    if (auto delegate = delegate_.lock())
        delegate->parsingSucceededForRequestOfResponseTypeWithParsedObjects(identifier_, responseType_, parsedObjects_);
}

void RVTwitterXMLParser::parserParseErrorOccurred(platform::XMLParser&, const platform::Error& error) {
    if (auto delegate = delegate_.lock())
        delegate->parsingFailedForRequestOfResponseTypeWithError(identifier_, responseType_, error);
}
