// Holds the page parse read a slice at a time (platform/ui/html_parse_in_slices.h) to
// libxml2's own read of the whole text with the same options: the two trees must be the
// same node for node (types, names, text, attributes, the document type), and a parse
// refused for a crowded tag must be of text that holds one. Its test and its fuzz target
// use it.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/markup_attribute_scan.h"
#include "platform/ui/html_page_in_steps.h"
#include "platform/ui/html_parse_in_slices.h"

namespace testsupport {

namespace html_sliced_parse_check_internal {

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

}  // namespace html_sliced_parse_check_internal

// Where two documents' trees first differ (document order), or nullopt when they are the
// same. Iterative: trees may nest as deep as a page likes.
inline std::optional<std::string> treeDifference(const xmlDoc* first, const xmlDoc* second) {
    using namespace html_sliced_parse_check_internal;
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

// libxml2's own reads of the whole text, with the options of the page parse: from memory,
// and through a reader that answers each of its asks in full (the page parse's road without
// slices or looks). The two agree but where libxml2 reads a name otherwise when the text
// reaches it a few kilobytes at a time (a document type named by some hundred letters
// outside ASCII is cut short from memory and kept whole through a reader), so a tree is the
// whole read's when it is either's.
struct WholeParse {
    xmlDocPtr doc;
    xmlDocPtr throughReader;
    explicit WholeParse(std::string_view utf8)
        : doc(utf8.empty() ? nullptr
                           : htmlReadMemory(utf8.data(), int(utf8.size()), nullptr, "UTF-8",
                                            platform::html::pageParseOptions())),
          throughReader(utf8.empty() ? nullptr : readThroughReader(utf8)) {}
    ~WholeParse() {
        if (doc) xmlFreeDoc(doc);
        if (throughReader) xmlFreeDoc(throughReader);
    }
    WholeParse(const WholeParse&) = delete;
    WholeParse& operator=(const WholeParse&) = delete;

    // Where `tree` differs from the whole read, or nullopt when it is either of its trees.
    std::optional<std::string> differenceFrom(const xmlDoc* tree) const {
        auto difference = treeDifference(doc, tree);
        if (difference && !treeDifference(throughReader, tree)) return std::nullopt;
        return difference;
    }

private:
    static xmlDocPtr readThroughReader(std::string_view utf8) {
        auto answer = [](void* context, char* buffer, int length) {
            auto& rest = *static_cast<std::string_view*>(context);
            std::size_t count = std::min(rest.size(), std::size_t(std::max(length, 0)));
            std::memcpy(buffer, rest.data(), count);
            rest.remove_prefix(count);
            return int(count);
        };
        std::string_view rest = utf8;
        return htmlReadIO(answer, nullptr, &rest, nullptr, "UTF-8", platform::html::pageParseOptions());
    }
};

// What is wrong with the parse of `utf8` in slices of `sliceBytes`, asked to go on at every
// slice, against `whole`, or nullopt when it is the whole read's. The page read in steps of
// the same slices (platform/ui/html_page_in_steps.h), one slice a step, is held to the same
// tree, or to an empty page where the parse refused the text; from slices of 64 bytes up,
// since at fewer its look would take a step every few bytes of a long page.
inline std::optional<std::string> slicedParseFault(std::string_view utf8, const WholeParse& whole,
                                                   std::size_t sliceBytes) {
    std::optional<std::string> stepped;
    if (!utf8.empty() && sliceBytes >= 64) {
        platform::HTMLPageInSteps steps(std::string(utf8), "UTF-8", sliceBytes);
        while (!steps.step(true)) {
        }
        const xmlDoc* tree = steps.page().tree();
        if (!platform::hasTagWithTooManyAttributes(utf8)) stepped = whole.differenceFrom(tree);
        else if (tree->children) stepped = "a page refused in steps has a tree";
        if (stepped) stepped = "in steps: " + *stepped;
    }
    platform::html::SlicedParse sliced = platform::html::parseInSlices(utf8, [] { return true; }, sliceBytes);
    if (sliced.refusal) {
        if (sliced.doc) return "a refused parse gave a tree";
        if (!platform::hasTagWithTooManyAttributes(utf8)) return "refused text without a crowded tag";
        return stepped;
    }
    std::optional<std::string> difference = whole.differenceFrom(sliced.doc);
    if (sliced.doc) xmlFreeDoc(sliced.doc);
    return difference ? difference : stepped;
}

}  // namespace testsupport
