// Operations on a page's parsed HTML tree (libxml2 nodes), shared by the page model
// (html_page.h), which reads it, and the page's script DOM (page_dom.h), which reads and
// changes it. Nothing here loads anything: fragments are parsed like pages, without
// network, entities or DTDs. Walks are iterative, so pages may nest as deep as they like.
//
// Main thread only, as the web view that owns the tree.
#pragma once

#include <libxml/tree.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/html_whole_read.h"

namespace platform::html {

bool isSpace(unsigned char c);
std::string trim(std::string_view s);
// Runs of white space become one blank; none at either end.
std::string collapse(std::string_view s);

bool isElement(const xmlNode* n, const char* tag);
std::optional<std::string> attribute(const xmlNode* n, const char* name);
bool hasAttribute(const xmlNode* n, const char* name);
// Removes the attribute when `value` is nullopt.
void setAttribute(xmlNode* n, const char* name, const std::optional<std::string>& value);

// Depth first, document order, from `root` (included); `visit` returns whether to go
// into the node's children.
void walk(const xmlNode* root, const std::function<bool(const xmlNode*)>& visit);
// The first element (document order) that `match` accepts.
xmlNode* findFirst(const xmlDoc* doc, const std::function<bool(const xmlNode*)>& match);
xmlNode* elementWithId(const xmlDoc* doc, std::string_view id);
// Elements under `root` (not itself) with that tag name, "*" for all, in document order.
std::vector<xmlNode*> elementsByTagName(const xmlNode* root, std::string_view tag);

// All text under `n`, as written (no white space collapsed).
std::string textContent(const xmlNode* n);
// The visible text under `n`: no scripts, styles or hidden elements; one line per block,
// white space collapsed, empty lines dropped.
std::string visibleText(const xmlNode* n);
// The serialised children of `n`.
std::string innerHTML(const xmlDoc* doc, const xmlNode* n);

// Size of the subtree in bytes, roughly what it holds in memory: a fixed cost per node
// plus its names, text, and its attributes' weight.
std::size_t subtreeWeight(const xmlNode* n);
// What an attribute adds to its element's weight: its nodes, name and value. Of the
// attribute `name` of `n` (0 when it has none), or of one that would be set so.
std::size_t attributeWeight(const xmlNode* n, const char* name);
std::size_t attributeWeight(std::string_view name, std::string_view value);
// Why markup is refused before it is parsed, or nullopt: a tag with more attributes than
// real markup puts on one (the parser compares each with all the earlier ones of its tag,
// see platform/foundation/markup_attribute_scan.h), or more start tags than a tree of
// `mostTreeBytes` can hold ("page too large", as a script's growing tree is told). Linear
// in the markup's length; `html` must be bytes the parser reads ASCII in as ASCII. The
// markup is looked at a slice of `sliceBytes` at a time, and `goOn`, when given, is asked
// between slices: once it answers no, the look ends there and refuses nothing (the caller,
// told to stop, parses nothing either).
std::optional<std::string> markupRefusal(std::string_view html, std::size_t mostTreeBytes,
                                         const std::function<bool()>& goOn = {},
                                         std::size_t sliceBytes = kScanSliceBytes);
// Replace the children of `n` (whose nodes are freed) with the nodes of `html` (UTF-8)
// parsed as the body of a page, or with one text node. The markup, which markupRefusal
// refused nothing of, is read whole, and `goOn`, when given, is asked as it is read
// (html_whole_read.h): once it answers no, `n` is left empty and the answer is false.
bool replaceChildrenWithHTML(xmlDoc* doc, xmlNode* n, std::string_view html, const std::function<bool()>& goOn = {});
void replaceChildrenWithText(xmlDoc* doc, xmlNode* n, std::string_view text);
// Puts `node`, a node of the same document in no tree, among the children of `parent`:
// before `before` (one of them), or last when it is null. Unlike libxml2's own insertions
// it never merges a text node into its neighbour, which would free a node a script holds.
void insertChild(xmlNode* parent, xmlNode* node, xmlNode* before);

}  // namespace platform::html
