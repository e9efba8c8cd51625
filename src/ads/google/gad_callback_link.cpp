/*
 * Turns a "callback" link into a method name and a dictionary of string parameters.
 */
#include "src/ads/google/gad_callback_link.h"

#include <algorithm>

#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"

// A path of one character, as in "callback:/", is not a call.
bool isCallbackLink(const platform::URL& url) { return url.scheme().value_or("") == "callback" && url.path().size() > 1; }

std::optional<GADCallbackLink> decodeCallbackLink(const platform::URL& url) {
    if (!isCallbackLink(url)) return std::nullopt;
    GADCallbackLink call;
    call.method = url.path();
    // Every "/" is removed, so path "/a/b" gives method "ab".
    std::erase(call.method, '/');
    call.params = platform::Value::dictionary();
    for (const std::string& piece : platform::split(url.parameterString().value_or(""), ";")) {
        auto text = platform::stringByReplacingPercentEscapesUsingEncoding(piece, platform::StringEncoding::UTF8);
        if (!text) continue;  // a piece with a bad escape has nothing to give
        std::size_t equals = text->find('=');
        if (equals == std::string::npos) continue;
        // Only the first "=" splits: "k=a=b" gives k with value "a=b".
        call.params.set(text->substr(0, equals), text->substr(equals + 1));
    }
    return call;
}
