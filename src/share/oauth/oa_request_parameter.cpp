#include "src/share/oauth/oa_request_parameter.h"

#include "platform/foundation/url_escape.h"

std::string percentEscapedOnce(std::string_view text) {
    // "&", "=", "+" or "#" in a value stays part of it on the wire.
    return platform::escapedOutsideUnreservedSet(text).value_or(std::string(text));
}

std::string OARequestParameter::URLEncodedName() const { return percentEscapedOnce(name_); }

std::string OARequestParameter::URLEncodedValue() const { return percentEscapedOnce(value_); }

std::string OARequestParameter::URLEncodedNameValuePair() const { return URLEncodedName() + "=" + URLEncodedValue(); }
