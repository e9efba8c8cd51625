/*
 * Helpers over a libxml2 HTML tree that read attributes and text, search, serialise, weigh nodes
 * and replace children. walk is the iterative traversal that findFirst, elementsByTagName and
 * subtreeWeight build on. visibleText keeps its own stack so that the end of a block can also end
 * a line. Weights use one fixed cost per node, so markupRefusal can compare a count of start tags
 * with the same byte budget before anything is parsed. replaceChildrenWithHTML frees the old
 * children, parses the fragment through parserInputFor and readWhole, and copies the body's
 * children into the target document.
 */
#include "platform/ui/html_tree.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/foundation/ascii.h"
#include "platform/foundation/markup_attribute_scan.h"
#include "platform/ui/html_whole_read.h"
#include "platform/ui/html_parser_input.h"

namespace platform::html {

namespace {

const char* name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }
const xmlChar* xml(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// An element whose subtree visibleText skips: a tag that does not render, a hidden attribute, or
// an inline style that hides it. The style is lowercased and its white space removed before the
// search, so "Display : None" becomes "display:none" and matches.
bool hiddenElement(const xmlNode* n) {
    if (n->type != XML_ELEMENT_NODE) return false;
    for (const char* tag : {"script", "style", "head", "title", "noscript", "template"})
        if (isElement(n, tag)) return true;
    if (hasAttribute(n, "hidden")) return true;
    if (auto style = attribute(n, "style")) {
        std::string s;
        for (char c : asciiLowercase(*style))
            if (!isSpace(static_cast<unsigned char>(c))) s += c;
        if (s.find("display:none") != std::string::npos) return true;
    }
    return false;
}

// Tags that break the line before and after their content in visibleText; br and hr have no
// children, so each gives just one break.
bool blockElement(const xmlNode* n) {
    static const char* const blocks[] = {"p", "div", "br", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol",
                                         "tr", "table", "section", "article", "header", "footer", "blockquote",
                                         "pre", "hr", "form", "dl", "dt", "dd", "body", "center", "nav", "aside"};
    for (const char* tag : blocks)
        if (isElement(n, tag)) return true;
    return false;
}

// The next pointer is read before the child is unlinked and freed, because a freed node's next
// cannot be read afterwards.
void freeChildren(xmlNode* n) {
    xmlNode* c = n->children;
    while (c) {
        xmlNode* next = c->next;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
        c = next;
    }
}

}  // namespace

// Only these five ASCII bytes count; a vertical tab is not white space here.
bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// A pending blank is written only before the next non-space byte and only after some output, so
// runs at either end vanish: "  a \n b " gives "a b".
std::string collapse(std::string_view s) {
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (isSpace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

bool isElement(const xmlNode* n, const char* tag) {
    return n->type == XML_ELEMENT_NODE && n->name && std::strcmp(name(n), tag) == 0;
}

std::optional<std::string> attribute(const xmlNode* n, const char* attr) {
    if (n->type != XML_ELEMENT_NODE) return std::nullopt;
    // xmlGetProp hands back a copy that the caller owns, so the string is copied out and the copy
    // freed before returning.
    xmlChar* v = xmlGetProp(n, xml(attr));
    if (!v) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

bool hasAttribute(const xmlNode* n, const char* attr) {
    return n->type == XML_ELEMENT_NODE && xmlHasProp(n, xml(attr)) != nullptr;
}

void setAttribute(xmlNode* n, const char* attr, const std::optional<std::string>& value) {
    if (n->type != XML_ELEMENT_NODE) return;
    if (!value) {
        // Removing an attribute the element does not have does nothing.
        if (xmlAttrPtr a = xmlHasProp(n, xml(attr))) xmlRemoveProp(a);
        return;
    }
    // xmlSetProp takes the value as text (it escapes what it must when the page is written).
    xmlSetProp(n, xml(attr), xml(value->c_str()));
}

// After a node without a next sibling, the walk climbs through parents and stops on reaching root,
// so root's own siblings are never visited. Only element and document nodes are entered; a false
// from visit skips the node's children but not its siblings.
void walk(const xmlNode* root, const std::function<bool(const xmlNode*)>& visit) {
    const xmlNode* n = root;
    while (n) {
        bool descend = visit(n);
        if (descend && n->children && (n->type == XML_ELEMENT_NODE || n->type == XML_HTML_DOCUMENT_NODE)) {
            n = n->children;
            continue;
        }
        while (n && n != root && !n->next) n = n->parent;
        if (!n || n == root) break;
        n = n->next;
    }
}

xmlNode* findFirst(const xmlDoc* doc, const std::function<bool(const xmlNode*)>& match) {
    if (!doc) return nullptr;
    const xmlNode* found = nullptr;
    // The document is walked as a node; it is entered like an element, so the search starts at its
    // top-level children.
    walk(reinterpret_cast<const xmlNode*>(doc), [&](const xmlNode* n) {
        // Once a match is found, every later visit returns false, so no further subtree is entered
        // while the walk climbs out.
        if (found) return false;
        if (n->type == XML_ELEMENT_NODE && match(n)) found = n;
        return !found;
    });
    return const_cast<xmlNode*>(found);
}

xmlNode* elementWithId(const xmlDoc* doc, std::string_view id) {
    return findFirst(doc, [&](const xmlNode* n) {
        auto v = attribute(n, "id");
        return v && *v == id;
    });
}

std::vector<xmlNode*> elementsByTagName(const xmlNode* root, std::string_view tag) {
    std::vector<xmlNode*> out;
    // Requested names are lowercased before the comparison, so "DIV" finds div elements.
    std::string wanted = asciiLowercase(tag);
    walk(root, [&](const xmlNode* n) {
        // root is left out even when it matches.
        if (n != root && n->type == XML_ELEMENT_NODE && (wanted == "*" || wanted == name(n)))
            out.push_back(const_cast<xmlNode*>(n));
        return true;
    });
    return out;
}

std::string textContent(const xmlNode* n) {
    // A null result (nothing to read) becomes an empty string; otherwise the caller-owned copy is
    // freed after it is copied.
    xmlChar* v = xmlNodeGetContent(n);
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// Text and CDATA are added to the current line; a visible block flushes the line before its
// children and, through its stack frame, again after them. Hidden elements are neither read nor
// entered. For <p>a</p>b<div> c </div> the lines are "a", "b" and "c", joined by newlines.
std::string visibleText(const xmlNode* n) {
    std::vector<std::string> lines;
    std::string line;
    struct Frame {
        const xmlNode* node;
        bool block;
    };
    std::vector<Frame> stack;
    auto flush = [&] {
        std::string l = collapse(line);
        if (!l.empty()) lines.push_back(std::move(l));
        line.clear();
    };
    // Iterative pre/post order so that a block's end also breaks the line.
    const xmlNode* cur = n;
    while (cur) {
        bool descend = false;
        if (cur->type == XML_TEXT_NODE || cur->type == XML_CDATA_SECTION_NODE) {
            if (cur->content) line += reinterpret_cast<const char*>(cur->content);
        } else if (cur->type == XML_ELEMENT_NODE && !hiddenElement(cur)) {
            bool block = blockElement(cur);
            if (block) flush();
            if (cur->children) {
                stack.push_back({cur, block});
                descend = true;
            }
        }
        if (descend) {
            cur = cur->children;
            continue;
        }
        // Climbs while the current node is the last of its siblings, closing each open ancestor;
        // reaching n ends the loop, so n's own siblings are never read.
        while (cur && !cur->next && !stack.empty()) {
            Frame f = stack.back();
            stack.pop_back();
            if (f.block) flush();
            cur = f.node;
            if (cur == n) {
                cur = nullptr;
                break;
            }
        }
        // Also reached when n was not entered (a text node, or a hidden or childless element): the
        // read ends without moving to n's siblings.
        if (!cur || cur == n) break;
        cur = cur->next;
    }
    // Flushes text that follows the last block.
    flush();
    std::string out;
    for (auto& l : lines) {
        if (!out.empty()) out += '\n';
        out += l;
    }
    return out;
}

// One output for all the children, appended to a string that grows by doubling: dumping each
// child into a shared xmlBuffer resized it to the exact length at every child, copying the
// text so far each time, so a page of many elements took minutes.
std::string innerHTML(const xmlDoc* doc, const xmlNode* n) {
    std::string out;
    // The write callback appends each chunk to out and reports it as fully written; the close
    // callback is null.
    auto append = [](void* text, const char* data, int length) {
        static_cast<std::string*>(text)->append(data, std::size_t(length));
        return length;
    };
    xmlOutputBufferPtr output = xmlOutputBufferCreateIO(append, nullptr, &out, nullptr);
    if (!output) return {};
    for (xmlNode* c = n->children; c; c = c->next) htmlNodeDumpFormatOutput(output, const_cast<xmlDoc*>(doc), c, nullptr, 1);
    // Closing flushes the bytes the buffer still holds into out, so out is complete only after
    // this call.
    xmlOutputBufferClose(output);
    return out;
}

namespace {
constexpr std::size_t kTreeNodeBytes = 120;  // a libxml2 node and its allocation overhead

const char* textOrEmpty(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Two nodes, the attribute and its value's text, plus its name and all of its value's text:
// id="main" weighs 2 × 120 + 2 + 4 = 246 bytes.
std::size_t weightOfAttribute(const xmlAttr* a) {
    std::size_t value = 0;
    for (const xmlNode* v = a->children; v; v = v->next) value += std::strlen(textOrEmpty(v->content));
    return 2 * kTreeNodeBytes + std::strlen(textOrEmpty(a->name)) + value;
}
}  // namespace

std::size_t attributeWeight(std::string_view name, std::string_view value) {
    // The attribute's node and its value's text node; names and values end at a NUL, as
    // libxml2 keeps them.
    auto kept = [](std::string_view s) { return std::min(s.size(), s.find('\0')); };
    return 2 * kTreeNodeBytes + kept(name) + kept(value);
}

// Only the first attribute with that name counts; a non-element or an element without the
// attribute gives 0.
std::size_t attributeWeight(const xmlNode* n, const char* name) {
    if (n->type != XML_ELEMENT_NODE) return 0;
    for (const xmlAttr* a = n->properties; a; a = a->next)
        if (std::strcmp(textOrEmpty(a->name), name) == 0) return weightOfAttribute(a);
    return 0;
}

// Every node that walk reaches counts, root included, with its name and content lengths. walk
// enters only element and document nodes, so attributes are added through each element's property
// list instead.
std::size_t subtreeWeight(const xmlNode* root) {
    std::size_t total = 0;
    walk(root, [&](const xmlNode* n) {
        total += kTreeNodeBytes + std::strlen(textOrEmpty(n->name)) + std::strlen(textOrEmpty(n->content));
        if (n->type == XML_ELEMENT_NODE)
            for (const xmlAttr* a = n->properties; a; a = a->next) total += weightOfAttribute(a);
        return true;
    });
    return total;
}

std::optional<std::string> markupRefusal(std::string_view html, std::size_t mostTreeBytes,
                                         const std::function<bool()>& goOn, std::size_t sliceBytes) {
    // A slice of zero is read as one byte.
    sliceBytes = std::max<std::size_t>(sliceBytes, 1);
    MarkupTagScanner scanner(html);
    // The first slice is scanned before goOn is first asked, so a page that fits in one slice is
    // checked without calling it.
    scanner.scanNext(sliceBytes);
    while (!scanner.done()) {
        // Once told to stop, the scan gives nullopt rather than a refusal, even if the part
        // already scanned was over a limit.
        if (goOn && !goOn()) return std::nullopt;
        scanner.scanNext(sliceBytes);
    }
    // A crowded tag is reported before size. With mostTreeBytes of 12,000,000 the limit is 100,000
    // start tags, and 100,001 is refused.
    const MarkupTagScan& scan = scanner.result();
    if (scan.mostAttributesInOneTag > kMostAttributesInOneTag)
        return crowdedTagRefusal();
    // Each start tag makes a node at least (a few, such as a second body, add to one).
    if (scan.tags > mostTreeBytes / kTreeNodeBytes) return "page too large";
    return std::nullopt;
}

bool replaceChildrenWithHTML(xmlDoc* doc, xmlNode* n, std::string_view html, const std::function<bool()>& goOn) {
    // Freed before anything is parsed, so n is empty on each early return.
    freeChildren(n);
    // Parsed as the content of an open body, so that leading scripts or titles stay where
    // they were written instead of moving to a head.
    std::string page = "<html><body>";
    page.append(html);
    // Converted (a script's string may hold what is not UTF-8) and read within the budget.
    ParserInput input = parserInputFor(page, "UTF-8", goOn);
    // Stopped while the page was converted: n stays empty and the answer is false.
    if (input.stopped) return false;
    WholeRead fragment = readWhole(input.bytes(page), goOn);
    bool stopped = fragment.stopped;
    // readWhole gives no document for empty input; n then stays empty, and the answer is true
    // unless the read was stopped.
    if (!fragment.doc) return !stopped;
    // A stopped read's partial tree is thrown away, not copied.
    const xmlNode* body = stopped ? nullptr : findFirst(fragment.doc, [](const xmlNode* e) { return isElement(e, "body"); });
    if (body) {
        // Copied, not moved: the fragment's names live in its own dictionary.
        for (xmlNode* c = body->children; c; c = c->next)
            if (xmlNode* copy = xmlDocCopyNode(c, doc, 1)) {
                // A copy that xmlAddChild does not take is freed here so that it does not leak.
                if (!xmlAddChild(n, copy)) xmlFreeNode(copy);
            }
    }
    // The fragment's document is freed whether or not anything was copied from it.
    xmlFreeDoc(fragment.doc);
    return !stopped;
}

// Empty text leaves n with no children at all rather than an empty text node. The view is copied
// so that c_str gives the terminating NUL that xmlNewDocText reads up to.
void replaceChildrenWithText(xmlDoc* doc, xmlNode* n, std::string_view text) {
    freeChildren(n);
    if (text.empty()) return;
    std::string copy(text);
    if (xmlNode* t = xmlNewDocText(doc, xml(copy.c_str()))) {
        if (!xmlAddChild(n, t)) xmlFreeNode(t);
    }
}

// Links the node by hand: its parent and siblings, its neighbours' pointers, and the parent's
// children or last when it goes first or last. With children a and b, a null before gives prev =
// b, b->next = node and last = node; before = a gives a null prev, so children = node.
void insertChild(xmlNode* parent, xmlNode* node, xmlNode* before) {
    node->parent = parent;
    node->next = before;
    node->prev = before ? before->prev : parent->last;
    if (node->prev) node->prev->next = node;
    else parent->children = node;
    if (before) before->prev = node;
    else parent->last = node;
}

}  // namespace platform::html
