#include "src/app/feeds/feed_text_cleaning.h"

#include "platform/foundation/strings.h"
#include "src/app/feeds/feed_text_scanning.h"
#include "src/app/feeds/html_entities_converter.h"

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
    if (holds('\n') || holds('\r') || holds('\t'))
        std::erase_if(plain, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
    return trimmedFeedText(std::move(plain));
}

std::string trimmedFeedText(std::string text) {
    auto visible = [](char c) { return c > ' ' && c < '\x7F'; };
    if (!text.empty() && visible(text.front()) && visible(text.back())) return text;
    return platform::trimWhitespaceAndNewlines(text);
}
