// Holds the tree a page shows to libxml2's own read of the whole text with the same
// options (htmlReadMemory): the two trees must be the same node for node (types, names,
// text, attributes, the document type), and a page refused for a crowded tag must be of
// text that holds one. The page is read as a web view reads it (platform/ui/
// html_page_reading.h: on a thread of its own, its markup looked at, then read whole with
// looks from the parser's callbacks). Its test and its fuzz target use it.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/markup_attribute_scan.h"
#include "platform/ui/html_page_reading.h"
#include "platform/ui/html_whole_read.h"

namespace testsupport {

namespace html_whole_read_check_internal {
inline bool sameText(const xmlChar* a, const xmlChar* b) {
    return a == b || (a && b && std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0);
}

inline std::string label(const xmlNode* n) {
    if (!n) return "nothing";
    std::string out = "node of type " + std::to_string(int(n->type));
    if (n->name) out += " \"" + std::string(reinterpret_cast<const char*>(n->name)) + "\"";
    if (n->content) out += " holding \"" + std::string(reinterpret_cast<const char*>(n->content)).substr(0, 40) + "\"";
    return out;
}

inline bool sameNode(const xmlNode* a, const xmlNode* b) {
    if (a->type != b->type || !sameText(a->name, b->name) || !sameText(a->content, b->content)) return false;
    if (a->type == XML_DTD_NODE) {
        auto* x = reinterpret_cast<const xmlDtd*>(a);
        auto* y = reinterpret_cast<const xmlDtd*>(b);
        return sameText(x->ExternalID, y->ExternalID) && sameText(x->SystemID, y->SystemID);
    }
    if (a->type != XML_ELEMENT_NODE) return true;
    const xmlAttr* x = a->properties;
    const xmlAttr* y = b->properties;
    for (; x && y; x = x->next, y = y->next) {
        if (!sameText(x->name, y->name)) return false;
        const xmlNode* u = x->children;
        const xmlNode* v = y->children;
        for (; u && v; u = u->next, v = v->next)
            if (u->type != v->type || !sameText(u->content, v->content)) return false;
        if (u || v) return false;
    }
    return !x && !y;
}

}  // namespace html_whole_read_check_internal

// Where two documents' trees first differ (document order), or nullopt when they are the
// same. Iterative: trees may nest as deep as a page likes.
inline std::optional<std::string> treeDifference(const xmlDoc* first, const xmlDoc* second) {
    using namespace html_whole_read_check_internal;
    if (!first || !second) return first == second ? std::nullopt : std::optional<std::string>("one tree is missing");
    const xmlNode* a = first->children;
    const xmlNode* b = second->children;
    for (std::size_t index = 0; a || b; ++index) {
        if (!a || !b || !sameNode(a, b))
            return "node " + std::to_string(index) + ": " + label(a) + " against " + label(b);
        bool intoChildren = a->type != XML_DTD_NODE && a->type != XML_ENTITY_REF_NODE;
        if (intoChildren && (a->children || b->children)) {
            a = a->children;
            b = b->children;
            continue;
        }
        // On to the next sibling of the nearest ancestor that has one in either tree.
        while (!a->next && !b->next && a->parent != reinterpret_cast<const xmlNode*>(first)) {
            a = a->parent;
            b = b->parent;
        }
        a = a->next;
        b = b->next;
    }
    return std::nullopt;
}

// What is wrong with the tree the page `utf8` shows, against libxml2's whole read of the
// same bytes, or nullopt when it is that read's.
inline std::optional<std::string> shownTreeFault(std::string_view utf8) {
    platform::HTMLPageReading reading(std::string(utf8), "UTF-8", nullptr, nullptr);
    reading.waitUntilRead();
    const xmlDoc* shown = reading.page().tree();
    if (platform::hasTagWithTooManyAttributes(utf8))
        return shown->children ? std::optional<std::string>("a page with a crowded tag has a tree") : std::nullopt;
    xmlDocPtr whole = utf8.empty() ? nullptr
                                   : htmlReadMemory(utf8.data(), int(utf8.size()), nullptr, "UTF-8",
                                                    platform::html::pageParseOptions());
    std::optional<std::string> difference;
    if (whole) difference = treeDifference(whole, shown);
    else if (shown->children) difference = "a tree where the whole read has none";
    if (whole) xmlFreeDoc(whole);
    return difference;
}

}  // namespace testsupport
