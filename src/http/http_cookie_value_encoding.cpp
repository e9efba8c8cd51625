#include "src/http/http_cookie_value_encoding.h"

#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"

std::string encodedValue(const platform::HTTPCookie& cookie) {
    // A UTF-8 string always converts to UTF-8.
    return platform::stringByAddingPercentEscapesUsingEncoding(cookie.value(), platform::StringEncoding::UTF8)
        .value_or(cookie.value());
}

std::optional<std::string> decodedValue(const platform::HTTPCookie& cookie) {
    // Blanks first: a "+" that arrived escaped ("%2B") is a real plus and must stay one.
    std::string spaced = platform::replaceOccurrences(cookie.value(), "+", " ");
    return platform::stringByReplacingPercentEscapesUsingEncoding(spaced, platform::StringEncoding::UTF8);
}
