#include "src/share/oauth/oa_request_parameter.h"

#include "platform/foundation/url_escape.h"

namespace {

// Everything outside RFC 3986's unreserved set, so "&", "=", "+" or "#" in a value stays
// part of it on the wire. Nothing is unescaped first: "%26" in a value is the text "%26".
constexpr std::string_view kReservedCharacters = "!*'();:@&=+$,/?%#[]";

std::string escaped(const std::string& text) {
    // UTF-8 text always converts, so the escape cannot fail.
    return platform::stringByAddingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8, kReservedCharacters)
        .value_or(text);
}

}  // namespace

std::string OARequestParameter::URLEncodedName() const { return escaped(name_); }

std::string OARequestParameter::URLEncodedValue() const { return escaped(value_); }

std::string OARequestParameter::URLEncodedNameValuePair() const { return URLEncodedName() + "=" + URLEncodedValue(); }
