#include "platform/ui/html_page.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <climits>
#include <string>

#include "platform/foundation/log.h"
#include "platform/ui/html_parser_input.h"
#include "platform/ui/html_tree.h"

namespace platform {

using namespace html;

struct HTMLPage::Document {
    xmlDocPtr doc = nullptr;
    ~Document() {
        if (doc) xmlFreeDoc(doc);
    }
};

namespace {

// What a page's tree may weigh beyond the page's own size, as its scripts may grow it by
// default (ScriptLimits::heapBytes).
constexpr std::size_t kTreeBytesBeyondPage = std::size_t(32) << 20;

void addFormFields(const xmlNode* form, HTMLForm& out) {
    walk(form, [&](const xmlNode* n) {
        if (n == form) return true;
        if (n->type != XML_ELEMENT_NODE) return false;
        auto fieldName = attribute(n, "name");
        auto addSubmit = [&](std::string title) {
            std::optional<std::pair<std::string, std::string>> field;
            if (fieldName) field.emplace(*fieldName, attribute(n, "value").value_or(title));
            out.submitButtons.push_back({std::move(title), std::move(field)});
        };
        if (isElement(n, "button")) {
            if (lower(attribute(n, "type").value_or("submit")) == "submit" && !hasAttribute(n, "disabled"))
                addSubmit(collapse(textContent(n)));
            return false;
        }
        if (isElement(n, "input")) {
            std::string type = lower(attribute(n, "type").value_or("text"));
            if (type == "submit" && !hasAttribute(n, "disabled")) addSubmit(attribute(n, "value").value_or("Submit"));
            if (!fieldName || hasAttribute(n, "disabled")) return false;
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

}  // namespace

HTMLPage::HTMLPage() : doc_(std::make_shared<Document>()) { doc_->doc = htmlNewDocNoDtD(nullptr, nullptr); }

HTMLPage HTMLPage::parse(std::string_view html, const std::string& encoding) {
    HTMLPage page;
    ParserInput input = parserInputFor(html, encoding);
    std::string_view bytes = input.bytes(html);
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) return page;
    // Before the parser sees it: a crowded tag costs the parser the square of its
    // attributes, and a page of nothing but tags many times its size in nodes.
    if (auto refusal = markupRefusal(bytes, bytes.size() + kTreeBytesBeyondPage)) {
        log("Page refused before parsing: %@ (%@ bytes)", *refusal, std::to_string(bytes.size()));
        return page;
    }
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    if (input.ignoreDeclaredEncoding) options |= HTML_PARSE_IGNORE_ENC;
    xmlDocPtr doc = htmlReadMemory(bytes.data(), int(bytes.size()), nullptr,
                                   input.encoding.empty() ? nullptr : input.encoding.c_str(), options);
    if (!doc) return page;
    xmlFreeDoc(page.doc_->doc);
    page.doc_->doc = doc;
    return page;
}

std::vector<HTMLScript> HTMLPage::scripts() const {
    static const char* const kScriptTypes[] = {"",
                                               "text/javascript",
                                               "application/javascript",
                                               "application/x-javascript",
                                               "text/ecmascript",
                                               "application/ecmascript",
                                               "text/jscript"};
    std::vector<HTMLScript> out;
    walk(reinterpret_cast<const xmlNode*>(doc_->doc), [&](const xmlNode* n) {
        if (!isElement(n, "script")) return true;
        std::string type = lower(trim(attribute(n, "type").value_or("")));
        type = trim(type.substr(0, type.find(';')));
        bool javaScript = false;
        for (const char* known : kScriptTypes) javaScript = javaScript || type == known;
        if (!javaScript) return false;
        HTMLScript script;
        if (auto src = attribute(n, "src")) script.src = trim(*src);
        else script.text = textContent(n);
        out.push_back(std::move(script));
        return false;
    });
    return out;
}

_xmlDoc* HTMLPage::tree() const { return doc_->doc; }

std::string HTMLPage::title() const {
    const xmlNode* t = findFirst(doc_->doc, [](const xmlNode* n) { return isElement(n, "title"); });
    return t ? collapse(textContent(t)) : std::string();
}

std::optional<std::string> HTMLPage::innerHTMLOfElementWithId(std::string_view id) const {
    const xmlNode* e = elementWithId(doc_->doc, id);
    if (!e) return std::nullopt;
    return innerHTML(doc_->doc, e);
}

std::optional<std::string> HTMLPage::baseHref() const {
    const xmlNode* b =
        findFirst(doc_->doc, [](const xmlNode* n) { return isElement(n, "base") && hasAttribute(n, "href"); });
    if (!b) return std::nullopt;
    return trim(*attribute(b, "href"));
}

std::vector<HTMLLink> HTMLPage::links() const {
    std::vector<HTMLLink> out;
    walk(reinterpret_cast<const xmlNode*>(doc_->doc), [&](const xmlNode* n) {
        if (isElement(n, "a")) {
            if (auto href = attribute(n, "href")) out.push_back({trim(*href), collapse(textContent(n))});
        }
        return true;
    });
    return out;
}

std::vector<std::string> HTMLPage::frameSources() const {
    std::vector<std::string> out;
    walk(reinterpret_cast<const xmlNode*>(doc_->doc), [&](const xmlNode* n) {
        if (isElement(n, "iframe") || isElement(n, "frame"))
            if (auto src = attribute(n, "src"); src && !trim(*src).empty()) out.push_back(trim(*src));
        return true;
    });
    return out;
}

namespace {

HTMLForm readForm(const xmlNode* f) {
    HTMLForm form;
    form.id = attribute(f, "id").value_or("");
    form.action = trim(attribute(f, "action").value_or(""));
    form.method = lower(attribute(f, "method").value_or("get")) == "post" ? "POST" : "GET";
    addFormFields(f, form);
    return form;
}

}  // namespace

std::optional<HTMLForm> HTMLPage::formWithId(std::string_view id) const {
    const xmlNode* f = findFirst(doc_->doc, [&](const xmlNode* n) {
        if (!isElement(n, "form")) return false;
        return id.empty() || attribute(n, "id").value_or("") == id;
    });
    if (!f) return std::nullopt;
    return readForm(f);
}

std::vector<HTMLForm> HTMLPage::forms() const {
    std::vector<HTMLForm> out;
    walk(reinterpret_cast<const xmlNode*>(doc_->doc), [&](const xmlNode* n) {
        if (!isElement(n, "form")) return true;
        out.push_back(readForm(n));
        return false;
    });
    return out;
}

std::string HTMLPage::text() const {
    const xmlNode* body = findFirst(doc_->doc, [](const xmlNode* n) { return isElement(n, "body"); });
    return body ? visibleText(body) : std::string();
}

}  // namespace platform
