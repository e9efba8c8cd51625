/*
 * Parses HTML into a libxml2 tree and answers queries over it: scripts, title, links, frame
 * sources, forms, base href and visible text. parse picks the bytes through parserInputFor, then
 * parseInput screens the markup with markupRefusal before a whole read. A refusal, a stop or a
 * failed read leaves the empty document the constructor made. Copies of an HTMLPage share one
 * Document through shared_ptr, so the tree is freed once, when the last copy goes. Queries walk
 * the tree with html::walk, whose callback's return value decides whether the walk goes into that
 * node's children.
 */
#include "platform/ui/html_page.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <string>

#include "platform/foundation/ascii.h"
#include "platform/foundation/log.h"
#include "platform/ui/html_whole_read.h"
#include "platform/ui/page_threads.h"
#include "platform/ui/html_parser_input.h"
#include "platform/ui/html_tree.h"

namespace platform {

namespace {

// Trees read from more text than this are freed on a thread of their own: a tree of tens
// of megabytes takes a large part of a second to free.
constexpr std::size_t kTreeFreedAsideBytes = std::size_t(1) << 20;

}  // namespace

// The destructor frees small trees inline and larger ones on a page thread. The lambda captures
// the raw pointer by value, so the tree outlives this Document. A 2 MiB page is freed aside; one
// of exactly 1 MiB is freed inline, because the test is <=.
struct HTMLPage::Document {
    xmlDocPtr doc = nullptr;
    // Stays 0 for the constructor's empty document, so that one is always freed inline.
    std::size_t readFromBytes = 0;
    ~Document() {
        if (!doc) return;
        if (readFromBytes <= kTreeFreedAsideBytes) xmlFreeDoc(doc);
        else startPageThread("page teardown", [tree = doc] { xmlFreeDoc(tree); });
    }
};

namespace {

// What a page's tree may weigh beyond the page's own size, as its scripts may grow it by
// default (ScriptLimits::heapBytes).
constexpr std::size_t kTreeBytesBeyondPage = std::size_t(32) << 20;

// Returns false for each control so its content is not walked. Returns true for other elements,
// such as a div or fieldset, so controls nested in them are still found. Disabled controls add
// nothing.
void addFormFields(const xmlNode* form, HTMLForm& out) {
    html::walk(form, [&](const xmlNode* n) {
        if (n == form) return true;
        if (n->type != XML_ELEMENT_NODE) return false;
        auto fieldName = html::attribute(n, "name");
        // A field is sent with the button only when it has a name; its value falls back to the
        // title. For example, <button name="go">Send</button> gives title "Send" and field ("go",
        // "Send").
        auto addSubmit = [&](std::string title) {
            std::optional<std::pair<std::string, std::string>> field;
            if (fieldName) field.emplace(*fieldName, html::attribute(n, "value").value_or(title));
            out.submitButtons.push_back({std::move(title), std::move(field)});
        };
        if (html::isElement(n, "button")) {
            bool submits = asciiLowercase(html::attribute(n, "type").value_or("submit")) == "submit";
            if (submits && !html::hasAttribute(n, "disabled"))
                addSubmit(html::collapse(html::textContent(n)));
            return false;
        }
        if (html::isElement(n, "input")) {
            std::string type = asciiLowercase(html::attribute(n, "type").value_or("text"));
            // Submit inputs become buttons even without a name, titled by their value or "Submit".
            // The next lines keep them out of fields.
            if (type == "submit" && !html::hasAttribute(n, "disabled"))
                addSubmit(html::attribute(n, "value").value_or("Submit"));
            if (!fieldName || html::hasAttribute(n, "disabled")) return false;
            if (type == "submit" || type == "button" || type == "reset" || type == "image" || type == "file")
                return false;
            if ((type == "checkbox" || type == "radio") && !html::hasAttribute(n, "checked")) return false;
            // For example, <input type=checkbox name=a checked> with no value gives ("a", "on");
            // an unchecked one was dropped above.
            std::string fallback = (type == "checkbox" || type == "radio") ? "on" : "";
            out.fields.emplace_back(*fieldName, html::attribute(n, "value").value_or(fallback));
            return false;
        }
        if (html::isElement(n, "textarea")) {
            if (fieldName && !html::hasAttribute(n, "disabled"))
                out.fields.emplace_back(*fieldName, html::textContent(n));
            return false;
        }
        if (html::isElement(n, "select")) {
            if (!fieldName || html::hasAttribute(n, "disabled")) return false;
            std::optional<std::string> first, selected;
            // The walk goes into optgroups and other elements, but not into an option's children.
            // The first option marked selected wins, else the first option; a select with no
            // options adds no field.
            html::walk(n, [&](const xmlNode* o) {
                if (o == n) return true;
                if (html::isElement(o, "option")) {
                    std::string v = html::attribute(o, "value").value_or(html::collapse(html::textContent(o)));
                    if (!first) first = v;
                    if (!selected && html::hasAttribute(o, "selected")) selected = v;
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

// An empty, DTD-less document, so queries on a new or refused page walk an empty tree instead of a
// null one.
HTMLPage::HTMLPage() : doc_(std::make_shared<Document>()) { doc_->doc = htmlNewDocNoDtD(nullptr, nullptr); }

HTMLPage HTMLPage::parse(std::string_view html, const std::string& encoding, const std::function<bool()>& goOn) {
    html::ParserInput input = html::parserInputFor(html, encoding, goOn);
    return parseInput(input.bytes(html), goOn);
}

// Every early return below hands back the constructor's empty document.
HTMLPage HTMLPage::parseInput(std::string_view bytes, const std::function<bool()>& goOn) {
    HTMLPage page;
    if (bytes.empty()) return page;
    // Before the parser sees it: a crowded tag costs the parser the square of its
    // attributes, and a page of nothing but tags many times its size in nodes. The look is
    // weighed as the read is, as it goes: a page told to stop here shows nothing.
    bool stopped = false;
    // Records in `stopped` that goOn asked to stop. A null goOn never stops.
    auto goOnUnlessTold = [&] { return !(stopped = goOn && !goOn()); };
    // The cap is the page's size plus 32 MiB. A 100 KB page may therefore grow a tree of up to
    // about 32.1 MiB before it is refused.
    auto refusal = html::markupRefusal(bytes, bytes.size() + kTreeBytesBeyondPage, goOnUnlessTold);
    if (stopped) return page;
    if (refusal) {
        log("Page refused before parsing: %@ (%@ bytes)", *refusal, std::to_string(bytes.size()));
        return page;
    }
    html::WholeRead read = html::readWhole(bytes, goOn);
    if (!read.doc) return page;
    // The placeholder document is freed before the read tree replaces it. readFromBytes is set so
    // the destructor can choose where to free the new tree.
    xmlFreeDoc(page.doc_->doc);
    page.doc_->doc = read.doc;
    page.doc_->readFromBytes = bytes.size();
    return page;
}

std::vector<HTMLScript> HTMLPage::scripts() const {
    // The empty string matches a script with no type or a blank one.
    static const char* const kScriptTypes[] = {"",
                                               "text/javascript",
                                               "application/javascript",
                                               "application/x-javascript",
                                               "text/ecmascript",
                                               "application/ecmascript",
                                               "text/jscript"};
    std::vector<HTMLScript> out;
    html::walk(reinterpret_cast<const xmlNode*>(doc_->doc), [&](const xmlNode* n) {
        if (!html::isElement(n, "script")) return true;
        std::string type = asciiLowercase(html::trim(html::attribute(n, "type").value_or("")));
        // Parameters after ';' are dropped, so "Text/JavaScript; charset=utf-8" becomes
        // "text/javascript".
        type = html::trim(type.substr(0, type.find(';')));
        bool javaScript = false;
        for (const char* known : kScriptTypes) javaScript = javaScript || type == known;
        if (!javaScript) return false;
        HTMLScript script;
        // When src is present the inline text is not kept.
        if (auto src = html::attribute(n, "src")) script.src = html::trim(*src);
        else script.text = html::textContent(n);
        out.push_back(std::move(script));
        return false;
    });
    return out;
}

_xmlDoc* HTMLPage::tree() const { return doc_->doc; }

std::string HTMLPage::title() const {
    // Takes the first title element anywhere in the tree, not only in head.
    const xmlNode* t = html::findFirst(doc_->doc, [](const xmlNode* n) { return html::isElement(n, "title"); });
    return t ? html::collapse(html::textContent(t)) : std::string();
}

std::optional<std::string> HTMLPage::innerHTMLOfElementWithId(std::string_view id) const {
    const xmlNode* e = html::elementWithId(doc_->doc, id);
    if (!e) return std::nullopt;
    return html::innerHTML(doc_->doc, e);
}

std::optional<std::string> HTMLPage::baseHref() const {
    const xmlNode* b = html::findFirst(doc_->doc, [](const xmlNode* n) {
        return html::isElement(n, "base") && html::hasAttribute(n, "href");
    });
    if (!b) return std::nullopt;
    // The dereference relies on the predicate having checked hasAttribute for href.
    return html::trim(*html::attribute(b, "href"));
}

std::vector<HTMLLink> HTMLPage::links() const {
    std::vector<HTMLLink> out;
    html::walk(reinterpret_cast<const xmlNode*>(doc_->doc), [&](const xmlNode* n) {
        if (html::isElement(n, "a")) {
            if (auto href = html::attribute(n, "href"))
                out.push_back({html::trim(*href), html::collapse(html::textContent(n))});
        }
        // Always descends, so anchors nested inside other anchors are listed too. An href that is
        // present but empty is kept.
        return true;
    });
    return out;
}

std::vector<std::string> HTMLPage::frameSources() const {
    std::vector<std::string> out;
    html::walk(reinterpret_cast<const xmlNode*>(doc_->doc), [&](const xmlNode* n) {
        if (html::isElement(n, "iframe") || html::isElement(n, "frame")) {
            // A src that is blank after trimming is skipped.
            if (auto src = html::attribute(n, "src"); src && !html::trim(*src).empty())
                out.push_back(html::trim(*src));
        }
        return true;
    });
    return out;
}

namespace {

HTMLForm readForm(const xmlNode* f) {
    HTMLForm form;
    form.id = html::attribute(f, "id").value_or("");
    form.action = html::trim(html::attribute(f, "action").value_or(""));
    // Any method other than "post", in any case, is read as GET, including a missing method.
    form.method = asciiLowercase(html::attribute(f, "method").value_or("get")) == "post" ? "POST" : "GET";
    addFormFields(f, form);
    return form;
}

}  // namespace

std::optional<HTMLForm> HTMLPage::formWithId(std::string_view id) const {
    // An empty id names no form: a caller with no id must not send whatever form comes first
    // (a page's login form where a search was meant). submitFormAt names forms by place.
    if (id.empty()) return std::nullopt;
    const xmlNode* f = html::findFirst(doc_->doc, [&](const xmlNode* n) {
        return html::isElement(n, "form") && html::attribute(n, "id").value_or("") == id;
    });
    if (!f) return std::nullopt;
    return readForm(f);
}

std::vector<HTMLForm> HTMLPage::forms() const {
    std::vector<HTMLForm> out;
    html::walk(reinterpret_cast<const xmlNode*>(doc_->doc), [&](const xmlNode* n) {
        if (!html::isElement(n, "form")) return true;
        out.push_back(readForm(n));
        // A form's subtree is not walked again here, so a form nested in another is not listed on
        // its own. Its controls are read as part of the outer form.
        return false;
    });
    return out;
}

std::string HTMLPage::text() const {
    const xmlNode* body = html::findFirst(doc_->doc, [](const xmlNode* n) { return html::isElement(n, "body"); });
    // A page with no body element gives an empty string.
    return body ? html::visibleText(body) : std::string();
}

}  // namespace platform
