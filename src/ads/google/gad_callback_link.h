// A "callback" link of an ad page: the page calls a method of the library by navigating to
// "callback:/methodName;key=value;key2=value2". The method is the path with every "/"
// removed; the parameters are the pieces after the path's ";", each percent-unescaped as
// UTF-8 and split at its first "=". A piece without "=", or whose escapes do not decode,
// gives nothing. A path of one character is no call (the link goes on to the click rules).
//
//   auto call = decodeCallbackLink(url);   // {"loadSucceeded", {"a": "1"}}
//
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/url.h"
#include "platform/foundation/value.h"

struct GADCallbackLink {
    std::string method;
    platform::Value params;  // a dictionary of strings
};

// Whether `url` is a call, before its parameters are read.
bool isCallbackLink(const platform::URL& url);
std::optional<GADCallbackLink> decodeCallbackLink(const platform::URL& url);
