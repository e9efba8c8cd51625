/*
 * Reads an address's scheme by the rules of an absolute address, then sorts the address by it;
 * only http, https, mailto, tel and sms pass.
 */
#include "src/app/screens/entry/content_link.h"

#include <cctype>

#include "platform/foundation/strings.h"

std::string contentLinkScheme(std::string_view url) {
    std::string text = platform::trimWhitespaceAndNewlines(url);
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The first character must be a letter, later ones letters, digits, '+', '-' or '.'; "
        // HTTP:x" gives "http", "2http:x" gives "" and so is refused.
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
        scheme += char(std::tolower(c));
    }
    return scheme;
}

ContentLinkKind classifyContentLink(std::string_view url) {
    std::string scheme = contentLinkScheme(url);
    if (scheme == "http" || scheme == "https") return ContentLinkKind::WebPage;
    if (scheme == "mailto" || scheme == "tel" || scheme == "sms") return ContentLinkKind::System;
    return ContentLinkKind::Refused;
}
