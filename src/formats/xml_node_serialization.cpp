// Text serialisation of nodes: the simple form the feed code shows in its pages. It is not
// a faithful XML writer (text is not escaped, prefixes and declarations are dropped); the
// whole-document dump in CXMLDocument::XMLDataWithOptions is.
#include <array>
#include <string_view>

#include "src/formats/xml_node.h"

namespace {

bool isEmptyHTMLElement(const xmlChar* name) {
    static constexpr std::array<std::string_view, 10> kEmptyElements = {"br",    "area", "link", "img", "param",
                                                                        "hr",    "input", "col", "base", "meta"};
    std::string_view n(reinterpret_cast<const char*>(name));
    for (auto e : kEmptyElements)
        if (n == e) return true;
    return false;
}

void appendName(std::string& out, const xmlChar* name) {
    if (name) out += reinterpret_cast<const char*>(name);
}

void appendNode(std::string& out, xmlNodePtr node);

void appendAttribute(std::string& out, xmlAttrPtr attribute) {
    out.push_back(' ');
    appendName(out, attribute->name);
    out += "=\"";
    if (xmlChar* value = xmlNodeListGetString(attribute->doc, attribute->children, 1)) {
        for (const char* p = reinterpret_cast<const char*>(value); *p; ++p) {
            if (*p == '"')
                out += "&quot;";
            else
                out.push_back(*p);
        }
        xmlFree(value);
    }
    out.push_back('"');
}

void appendElement(std::string& out, xmlNodePtr element) {
    out.push_back('<');
    appendName(out, element->name);
    for (xmlAttrPtr a = element->properties; a; a = a->next) appendAttribute(out, a);
    if (!element->children && element->name && isEmptyHTMLElement(element->name)) {
        out += "/>";
        return;
    }
    out.push_back('>');
    for (xmlNodePtr c = element->children; c; c = c->next) appendNode(out, c);
    out += "</";
    appendName(out, element->name);
    out.push_back('>');
}

void appendNode(std::string& out, xmlNodePtr node) {
    switch (node->type) {
        case XML_ELEMENT_NODE: appendElement(out, node); break;
        case XML_ATTRIBUTE_NODE: appendAttribute(out, reinterpret_cast<xmlAttrPtr>(node)); break;
        case XML_TEXT_NODE:
            if (node->content) out += reinterpret_cast<const char*>(node->content);
            break;
        default:
            // CDATA sections and comments are dropped; so is every rarer kind (entity
            // references, processing instructions, declarations) a document may hold.
            break;
    }
}

}  // namespace

std::string CXMLNode::XMLStringWithOptions(unsigned) const {
    std::string out;
    appendNode(out, attachedNode());
    return out;
}
