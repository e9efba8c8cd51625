/*
 * Fills the story template through fillPlaceholders, in the template's placeholder order, escaping
 * each feed text with htmlEscaped except the body.
 */
#include "src/app/screens/entry/entry_page_html.h"

#include "src/app/model/entry.h"
#include "src/app/screens/entry/has_text.h"
#include "src/app/screens/entry/html_text.h"

std::string entryPageHTML(const std::string& templateText, const Entry& entry, const std::string& titleColourHex,
                          const std::string& snippets, const std::string& playButtonURL) {
    std::string title = entry.title().value_or("");
    std::string body;
    // hasText picks the body, so content that hasText rejects falls through to the summary, then
    // to the escaped title.
    if (hasText(entry.content())) body = *entry.content();
    else if (hasText(entry.summary())) body = *entry.summary();
    else body = htmlEscaped(title);
    return fillPlaceholders(templateText, {titleColourHex, snippets, htmlEscaped(title), htmlEscaped(entry.author().value_or("")),
                                           htmlEscaped(entry.updated().value_or("")), playButtonURL, body});
}
