/*
 * Turns a feed's title or description into the plain text the list rows show, taking cheap paths
 * when the text has no reference, no tag or nothing to trim. cleanFeedText converts references,
 * replaces tags and drops line ends, then hands the result to trimmedFeedText, which uses the
 * platform's trim only when ASCII blanks alone cannot explain the ends.
 */
#include "src/app/feeds/feed_text_cleaning.h"

#include "platform/foundation/strings.h"
#include "src/app/feeds/feed_text_scanning.h"
#include "src/app/feeds/html_entities_converter.h"

namespace {

bool isVisibleASCII(char c) { return c > ' ' && c < '\x7F'; }

// Only bytes from 0 to ' ' that the platform also counts as whitespace; a byte of a character
// beyond ASCII never counts, so the fast trim stops at it.
bool isASCIIBlank(char c) { return c >= 0 && c <= ' ' && platform::isWhitespaceOrNewline(char32_t(c)); }

}  // namespace

std::string cleanFeedText(std::string_view text) {
    std::string plain;
    if (text.find('&') == std::string_view::npos) {
        // Without a reference the converter only rewrites image tags, which then become one
        // blank each as any tag does.
        plain = text.find('<') == std::string_view::npos ? std::string(text) : replaceTagsWithBlanks(text);
    } else {
        plain = HTMLEntitiesConverter().convertEntiesInString(text);
        if (plain.find('<') != std::string::npos) plain = replaceTagsWithBlanks(plain);
    }
    auto holds = [&plain](char c) { return plain.find(c) != std::string::npos; };
    // Only these three are removed, not every blank; the check spares the common text that holds
    // none a rewrite.
    if (holds('\n') || holds('\r') || holds('\t'))
        std::erase_if(plain, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
    return trimmedFeedText(std::move(plain));
}

bool feedTextIsTrimmed(std::string_view text) {
    return !text.empty() && isVisibleASCII(text.front()) && isVisibleASCII(text.back());
}

std::string trimmedFeedText(std::string text) {
    if (feedTextIsTrimmed(text)) return text;
    std::size_t end = text.size();
    while (end > 0 && isASCIIBlank(text[end - 1])) --end;
    std::size_t start = 0;
    while (start < end && isASCIIBlank(text[start])) ++start;
    // The trimming would stop at these two characters too.
    if (feedTextIsTrimmed(std::string_view(text).substr(start, end - start))) {
        // The end is cut first so that `start` still points at the same character: "  ab " gives
        // end 4, start 2, then "ab".
        text.erase(end);
        text.erase(0, start);
        return text;
    }
    // Reached when a non-ASCII blank or another invisible character stands at an end.
    return platform::trimWhitespaceAndNewlines(text);
}
