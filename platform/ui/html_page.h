// HTMLPage: the document a web view shows, parsed once with libxml2's forgiving HTML
// parser (never from the network: no entity or DTD loading). It answers what the web view
// and its drivers read from a page: the title, an element's inner HTML by id, the links
// and forms (for the drivers that click and submit them), and the visible text (for the
// screen dump). The page's scripts change the same tree through the script DOM
// (page_dom.h), so all of these follow what the scripts did.
//
//   auto page = platform::HTMLPage::parse("<title> News </title><p id=pin>1234</p>");
//   page.title();                          // "News"
//   page.innerHTMLOfElementWithId("pin");  // "1234"
//
// Any bytes are accepted: what cannot be read as HTML gives an empty page (a document
// with no elements). Copies share the tree, changes included. Main thread only (as the
// web view that owns it), but for parse; the tree of a long page is freed on a thread of
// its own when its last copy goes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


struct _xmlDoc;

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
    // Its submit buttons, in document order: what each shows (an input's value, "Submit"
    // without one; a button's text) and the field it adds when pressed (named ones only).
    struct SubmitButton {
        std::string title;
        std::optional<std::pair<std::string, std::string>> field;
    };
    std::vector<SubmitButton> submitButtons;
};

// A script element the page runs: its source address as written, else its own text.
struct HTMLScript {
    std::optional<std::string> src;
    std::string text;
};

class HTMLPage {
public:
    // An empty page (no title, no elements).
    HTMLPage();
    // `encoding`: an IANA name the bytes are known to be in; empty lets the bytes say (a
    // byte-order mark, a meta charset), else they are read as UTF-8 where they are valid
    // UTF-8 and as windows-1252 where not (html_parser_input.h). The bytes are converted
    // if need be, the markup is looked at (html_tree.h: markupRefusal), then read whole
    // (html_whole_read.h), and `goOn`, when given, is asked as they go: once it answers no,
    // the page is what was read so far (nothing, while it was converted or looked at). Any thread: html_page_reading.h reads a
    // web view's page on a thread of its own.
    static HTMLPage parse(std::string_view html, const std::string& encoding = "UTF-8",
                          const std::function<bool()>& goOn = {});
    // The same for text already made the parser's input (html_parser_input.h): valid UTF-8,
    // read as such.
    static HTMLPage parseInput(std::string_view utf8, const std::function<bool()>& goOn = {});

    // The text of the first title element, white space collapsed ("" without one).
    std::string title() const;
    // The serialised children of the first element with that id; nullopt without one.
    std::optional<std::string> innerHTMLOfElementWithId(std::string_view id) const;
    // The href of the first base element, if any.
    std::optional<std::string> baseHref() const;
    std::vector<HTMLLink> links() const;
    // The src of every iframe and frame element, as written (trimmed), in document order.
    std::vector<std::string> frameSources() const;
    // The first form with that id; none when `id` is empty (a form with id="" included).
    std::optional<HTMLForm> formWithId(std::string_view id) const;
    // Every form, in document order.
    std::vector<HTMLForm> forms() const;
    // The body's visible text: no scripts, styles or elements hidden by a "hidden" attribute
    // or an inline "display: none"; one line per block, white space collapsed, empty lines
    // dropped.
    std::string text() const;

    // The JavaScript scripts, in document order (elements of another type are data).
    std::vector<HTMLScript> scripts() const;

    // The parsed tree, for the script DOM; never null.
    _xmlDoc* tree() const;

    struct Document;

private:
    std::shared_ptr<Document> doc_;
};

}  // namespace platform
