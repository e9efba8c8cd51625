/*
 * Escapes a parameter's name and value once for the wire, and decodes text from a form-encoded
 * reply once. The three member functions build on percentEscapedOnce; formDecoded stands alone.
 */
#include "src/share/oauth/oa_request_parameter.h"

#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"

// When the platform call gives no result, the text comes back as it was, unescaped.
std::string percentEscapedOnce(std::string_view text) {
    // "&", "=", "+" or "#" in a value stays part of it on the wire.
    return platform::escapedOutsideUnreservedSet(text).value_or(std::string(text));
}

std::optional<std::string> formDecoded(std::string_view text) {
    // Maps one hex digit of either case to 0 to 15; any other character gives -1, which makes the
    // caller reject the whole text.
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] != '%') {
            decoded += text[i];
        } else {
            // A "%" needs two characters after it. For "ab%4" at i = 2, size − i is 2, so the text
            // fails rather than reading past its end.
            if (text.size() - i < 3) return std::nullopt;
            int high = hex(text[i + 1]), low = hex(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // "%4A" gives 4 * 16 + 10 = 74, the byte 'J'. i += 2 skips the two digits, and the
            // loop's ++i skips the "%".
            decoded += char(high * 16 + low);
            i += 2;
        }
    }
    // This is checked after decoding because escapes can produce bytes that are not UTF-8, such as
    // a lone "%FF".
    if (!platform::isValidUTF8(decoded)) return std::nullopt;
    return decoded;
}

std::string OARequestParameter::URLEncodedName() const { return percentEscapedOnce(name_); }

std::string OARequestParameter::URLEncodedValue() const { return percentEscapedOnce(value_); }

std::string OARequestParameter::URLEncodedNameValuePair() const { return URLEncodedName() + "=" + URLEncodedValue(); }
