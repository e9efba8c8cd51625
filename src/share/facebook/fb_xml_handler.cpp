/*
 * Builds a value tree from parser events with two stacks kept at the same depth, one of values and
 * one of element names. A start pushes an array (for list="true") or null, characters gather in a
 * buffer, and an end pops the top and folds it into its parent, or makes it the root at depth
 * zero. Text is applied only at the next start or end, so text split over several character events
 * is joined first.
 */
#include "src/share/facebook/fb_xml_handler.h"

#include "platform/foundation/strings.h"

void FBXMLHandler::flushCharacters() {
    // Text with content replaces the element's value outright, children set before it included.
    // Under a list parent, <uid>42</uid> becomes {"uid": "42"}.
    if (!platform::trimWhitespaceAndNewlines(chars_).empty() && !stack_.empty()) {
        bool inList = stack_.size() >= 2 && stack_[stack_.size() - 2].isArray();
        if (inList)
            stack_.back() = platform::Value::dictionary({{nameStack_.back(), chars_}});
        else
            stack_.back() = platform::Value(chars_);
    }
    chars_.clear();
}

void FBXMLHandler::parserDidStartElement(platform::XMLParser&, std::string_view elementName, std::string_view,
                                         std::string_view, const platform::XMLAttributes& attributes) {
    flushCharacters();
    auto list = platform::attributeValue(attributes, "list");
    stack_.push_back(list && *list == "true" ? platform::Value::array() : platform::Value());
    nameStack_.emplace_back(elementName);
}

void FBXMLHandler::parserFoundCharacters(platform::XMLParser&, std::string_view characters) { chars_ += characters; }

void FBXMLHandler::parserDidEndElement(platform::XMLParser&, std::string_view, std::string_view, std::string_view) {
    flushCharacters();
    // An end with nothing open is ignored.
    if (stack_.empty()) return;
    platform::Value object = std::move(stack_.back());
    std::string name = std::move(nameStack_.back());
    stack_.pop_back();
    nameStack_.pop_back();
    if (stack_.empty()) {
        rootObject_ = std::move(object);
        rootName_ = std::move(name);
        return;
    }
    platform::Value& parent = stack_.back();
    // A null parent turns into a dictionary on its first child, which is why an element with
    // children reads as a dictionary.
    if (parent.isArray())
        parent.append(std::move(object));
    else if (parent.isDictionary() || parent.isNull())
        parent.set(std::move(name), std::move(object));
    // A parent that is text already (text before its children) keeps its text.
}

void FBXMLHandler::parserParseErrorOccurred(platform::XMLParser&, const platform::Error& error) { parseError_ = error; }
