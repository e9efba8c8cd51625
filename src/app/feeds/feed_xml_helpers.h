// Small readings of XML elements that both feed parsers make: the element children of a
// node (feeds interleave them with blank text), an attribute's value, and an element's
// text or, when it has none, its XML string.
//
// Used on the parser's thread, while the document lives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/formats/xml_element.h"

// The element children of `node`, in order.
std::vector<std::shared_ptr<CXMLElement>> feedChildElements(const CXMLNode& node);

// The value of the attribute named `name`; nothing when it is absent.
std::optional<std::string> feedAttributeValue(const CXMLElement& element, std::string_view name);

// The element's text, or its XML string when it has no text (markup-only content).
std::string feedTextOrXMLString(const CXMLElement& element);
