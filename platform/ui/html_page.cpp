#include "platform/ui/html_page.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>

namespace platform {

struct HTMLPage::Document {
    xmlDocPtr doc = nullptr;
    ~Document() {
        if (doc) xmlFreeDoc(doc);
    }
};

namespace {


bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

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

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

const char* name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

bool isElement(const xmlNode* n, const char* tag) {
    return n->type == XML_ELEMENT_NODE && n->name && std::strcmp(name(n), tag) == 0;
}

std::optional<std::string> attribute(const xmlNode* n, const char* attr) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(attr));
    if (!v) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

bool hasAttribute(const xmlNode* n, const char* attr) {
    return xmlHasProp(n, reinterpret_cast<const xmlChar*>(attr)) != nullptr;
}

std::string textContent(const xmlNode* n) {
    xmlChar* v = xmlNodeGetContent(n);
    if (!v) return {};
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// Depth first, document order, without recursion (pages nest as deep as they like).
void walk(const xmlNode* root, const std::function<bool(const xmlNode*)>& visit) {
    const xmlNode* n = root;
    while (n) {
        bool descend = visit(n);
        if (descend && n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            continue;
        }
        if (descend && n->children && n->type == XML_HTML_DOCUMENT_NODE) {
            n = n->children;
            continue;
        }
        while (n && n != root && !n->next) n = n->parent;
        if (!n || n == root) break;
        n = n->next;
    }
}

const xmlNode* findFirst(const xmlDoc* doc, const std::function<bool(const xmlNode*)>& match) {
    if (!doc) return nullptr;
    const xmlNode* found = nullptr;
    walk(reinterpret_cast<const xmlNode*>(doc), [&](const xmlNode* n) {
        if (found) return false;
        if (n->type == XML_ELEMENT_NODE && match(n)) found = n;
        return !found;
    });
    return found;
}

bool hiddenElement(const xmlNode* n) {
    if (n->type != XML_ELEMENT_NODE) return false;
    for (const char* tag : {"script", "style", "head", "title", "noscript", "template"})
        if (isElement(n, tag)) return true;
    if (hasAttribute(n, "hidden")) return true;
    if (auto style = attribute(n, "style")) {
        std::string s;
        for (char c : lower(*style))
            if (!isSpace(static_cast<unsigned char>(c))) s += c;
        if (s.find("display:none") != std::string::npos) return true;
    }
    return false;
}

bool blockElement(const xmlNode* n) {
    static const char* const blocks[] = {"p", "div", "br", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol",
                                         "tr", "table", "section", "article", "header", "footer", "blockquote",
                                         "pre", "hr", "form", "dl", "dt", "dd", "body", "center", "nav", "aside"};
    for (const char* tag : blocks)
        if (isElement(n, tag)) return true;
    return false;
}

// The visible text under `n`, lines broken at blocks.
void collectText(const xmlNode* n, std::vector<std::string>& lines, std::string& line) {
    struct Frame { const xmlNode* node; bool block; };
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
        if (!cur || cur == n) break;
        cur = cur->next;
    }
    flush();
}

std::string serialize(const xmlDoc* doc, const xmlNode* n) {
    xmlBufferPtr buf = xmlBufferCreate();
    if (!buf) return {};
    std::string out;
    for (xmlNode* c = n->children; c; c = c->next) {
        htmlNodeDump(buf, const_cast<xmlDoc*>(doc), c);
    }
    out.assign(reinterpret_cast<const char*>(xmlBufferContent(buf)), std::size_t(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return out;
}

void addFormFields(const xmlNode* form, HTMLForm& out) {
    walk(form, [&](const xmlNode* n) {
        if (n == form) return true;
        if (n->type != XML_ELEMENT_NODE) return false;
        auto fieldName = attribute(n, "name");
        if (isElement(n, "input")) {
            if (!fieldName || hasAttribute(n, "disabled")) return false;
            std::string type = lower(attribute(n, "type").value_or("text"));
            if (type == "submit" || type == "button" || type == "reset" || type == "image" || type == "file")
                return false;
            if ((type == "checkbox" || type == "radio") && !hasAttribute(n, "checked")) return false;
            std::string fallback = (type == "checkbox" || type == "radio") ? "on" : "";
            out.fields.emplace_back(*fieldName, attribute(n, "value").value_or(fallback));
            return false;
        }
        if (isElement(n, "textarea")) {
            if (fieldName && !hasAttribute(n, "disabled")) out.fields.emplace_back(*fieldName, textContent(n));
            return false;
        }
        if (isElement(n, "select")) {
            if (!fieldName || hasAttribute(n, "disabled")) return false;
            std::optional<std::string> first, selected;
            walk(n, [&](const xmlNode* o) {
                if (o == n) return true;
                if (isElement(o, "option")) {
                    std::string v = attribute(o, "value").value_or(collapse(textContent(o)));
                    if (!first) first = v;
                    if (!selected && hasAttribute(o, "selected")) selected = v;
                    return false;
                }
                return o->type == XML_ELEMENT_NODE;
            });
            if (selected || first) out.fields.emplace_back(*fieldName, selected ? *selected : *first);
            return false;
        }
        return true;
    });
}

// "document.getElementById('x').innerHTML" -> "x"; nullopt when the script is not that.
std::optional<std::string> innerHTMLTarget(std::string_view s) {
    constexpr std::string_view head = "document.getElementById(";
    constexpr std::string_view tail = ").innerHTML";
    if (s.size() < head.size() + tail.size() + 2 || s.substr(0, head.size()) != head ||
        s.substr(s.size() - tail.size()) != tail)
        return std::nullopt;
    std::string_view arg = s.substr(head.size(), s.size() - head.size() - tail.size());
    std::string a = trim(arg);
    if (a.size() < 2 || (a.front() != '\'' && a.front() != '"') || a.back() != a.front()) return std::nullopt;
    std::string id = a.substr(1, a.size() - 2);
    if (id.find(a.front()) != std::string::npos || id.find('\\') != std::string::npos) return std::nullopt;
    return id;
}

}  // namespace

HTMLPage::HTMLPage() = default;

HTMLPage HTMLPage::parse(std::string_view html, const std::string& encoding) {
    HTMLPage page;
    if (html.empty() || html.size() > std::size_t(INT_MAX)) return page;
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    xmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), nullptr, encoding.empty() ? nullptr : encoding.c_str(),
                                   options);
    if (!doc) return page;
    page.doc_ = std::make_shared<Document>();
    page.doc_->doc = doc;
    return page;
}

std::string HTMLPage::title() const {
    const xmlNode* t = findFirst(doc_ ? doc_->doc : nullptr, [](const xmlNode* n) { return isElement(n, "title"); });
    return t ? collapse(textContent(t)) : std::string();
}

std::optional<std::string> HTMLPage::innerHTMLOfElementWithId(std::string_view id) const {
    const xmlNode* e = findFirst(doc_ ? doc_->doc : nullptr, [&](const xmlNode* n) {
        auto v = attribute(n, "id");
        return v && *v == id;
    });
    if (!e) return std::nullopt;
    return serialize(doc_->doc, e);
}

std::optional<std::string> HTMLPage::baseHref() const {
    const xmlNode* b = findFirst(doc_ ? doc_->doc : nullptr,
                                 [](const xmlNode* n) { return isElement(n, "base") && attribute(n, "href"); });
    if (!b) return std::nullopt;
    return trim(*attribute(b, "href"));
}

std::vector<HTMLLink> HTMLPage::links() const {
    std::vector<HTMLLink> out;
    if (!doc_) return out;
    walk(reinterpret_cast<const xmlNode*>(doc_->doc), [&](const xmlNode* n) {
        if (isElement(n, "a")) {
            if (auto href = attribute(n, "href")) out.push_back({trim(*href), collapse(textContent(n))});
        }
        return true;
    });
    return out;
}

std::optional<HTMLForm> HTMLPage::formWithId(std::string_view id) const {
    const xmlNode* f = findFirst(doc_ ? doc_->doc : nullptr, [&](const xmlNode* n) {
        if (!isElement(n, "form")) return false;
        return id.empty() || attribute(n, "id").value_or("") == id;
    });
    if (!f) return std::nullopt;
    HTMLForm form;
    form.id = attribute(f, "id").value_or("");
    form.action = trim(attribute(f, "action").value_or(""));
    form.method = lower(attribute(f, "method").value_or("get")) == "post" ? "POST" : "GET";
    addFormFields(f, form);
    return form;
}

std::string HTMLPage::text() const {
    const xmlNode* body = findFirst(doc_ ? doc_->doc : nullptr, [](const xmlNode* n) { return isElement(n, "body"); });
    if (!body) return {};
    std::vector<std::string> lines;
    std::string line;
    collectText(body, lines, line);
    std::string out;
    for (auto& l : lines) {
        if (!out.empty()) out += '\n';
        out += l;
    }
    return out;
}

std::optional<std::string> HTMLPage::answerScript(std::string_view script) const {
    std::string s = trim(script);
    while (!s.empty() && s.back() == ';') s = trim(std::string_view(s).substr(0, s.size() - 1));
    if (s == "document.title") return title();
    if (auto id = innerHTMLTarget(s)) return innerHTMLOfElementWithId(*id).value_or("");
    return std::nullopt;
}

}  // namespace platform
