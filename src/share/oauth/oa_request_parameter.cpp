#include "src/share/oauth/oa_request_parameter.h"

#include "platform/foundation/url_escape.h"

std::string percentEscapedOnce(std::string_view text) {
    // Everything outside RFC 3986's unreserved set: "&", "=", "+" or "#" in a value stays
    // part of it on the wire. UTF-8 text always converts, so the escape cannot fail.
    return platform::stringByAddingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8,
                                                               "!*'();:@&=+$,/?%#[]")
        .value_or(std::string(text));
}

std::string OARequestParameter::URLEncodedName() const { return percentEscapedOnce(name_); }

std::string OARequestParameter::URLEncodedValue() const { return percentEscapedOnce(value_); }

std::string OARequestParameter::URLEncodedNameValuePair() const { return URLEncodedName() + "=" + URLEncodedValue(); }
