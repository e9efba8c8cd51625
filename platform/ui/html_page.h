// HTMLPage: what a web view knows of the document it shows, with no script engine behind
// it. The HTML is parsed once with libxml2's forgiving HTML parser (never from the
// network: no entity or DTD loading), and the page then answers the few things the code
// above reads from a page: the title, an element's inner HTML by id, the links and forms
// (for the drivers that click and submit them), and the visible text (for the screen
// dump). Script text in the page is never run.
//
//   auto page = platform::HTMLPage::parse("<title> News </title><p id=pin>1234</p>");
//   page.title();                                                  // "News"
//   page.answerScript("document.getElementById('pin').innerHTML"); // "1234"
//
// Any bytes are accepted: what cannot be read as HTML gives an empty page. Copies share
// the parsed tree, which is never changed after parsing. Main thread only (as the web
// view that owns it).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct HTMLLink {
    std::string href;  // as written (trimmed)
    std::string text;  // the anchor's text, white space collapsed
};

struct HTMLForm {
    std::string id;
    std::string action;  // as written; empty means the document's own address
    std::string method;  // "GET" or "POST"
    // The fields a submission sends by default, in document order: named inputs (checked
    // ones only for check boxes and radio buttons; no buttons or files), text areas and the
    // selected (else first) option of each select.
    std::vector<std::pair<std::string, std::string>> fields;
};

class HTMLPage {
public:
    // An empty page (no title, no elements).
    HTMLPage();
    // `encoding`: an IANA name the bytes are known to be in; empty lets the document say
    // (a meta charset), else UTF-8 is tried first.
    static HTMLPage parse(std::string_view html, const std::string& encoding = "UTF-8");

    // The text of the first title element, white space collapsed ("" without one).
    std::string title() const;
    // The serialised children of the first element with that id; nullopt without one.
    std::optional<std::string> innerHTMLOfElementWithId(std::string_view id) const;
    // The href of the first base element, if any.
    std::optional<std::string> baseHref() const;
    std::vector<HTMLLink> links() const;
    // By id; the first form of the page when `id` is empty.
    std::optional<HTMLForm> formWithId(std::string_view id) const;
    // The body's visible text: no scripts, styles or elements hidden by a "hidden" attribute
    // or an inline "display: none"; one line per block, white space collapsed, empty lines
    // dropped.
    std::string text() const;

    // The answer to a script that only reads the page: "document.title" and
    // "document.getElementById('<id>').innerHTML" (quotes single or double, an optional
    // ";" and blanks around). nullopt for every other script; "" for an id that is absent,
    // as a page answers an expression that throws.
    std::optional<std::string> answerScript(std::string_view script) const;

    struct Document;

private:
    std::shared_ptr<Document> doc_;
};

}  // namespace platform
