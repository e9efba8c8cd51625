/*
 * Turns "gmsg" URLs into notifications on the library's own centre, and native events into script
 * calls for the page. The centre is a process singleton created on first use. A URL's path, minus
 * its leading slash, is the name and its query becomes the user info; the poster passes the
 * controller as the object. The reverse direction writes every key and value as a single-quoted
 * script literal.
 */
#include "src/ads/google/gad_notification_center.h"

#include "platform/foundation/script_literal.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/string_encoding.h"
#include "platform/foundation/url_escape.h"

namespace {

struct LibraryCenter {
    platform::NotificationCenter center;
};

}  // namespace

platform::NotificationCenter& GADNotificationCenter::defaultCenter() {
    // The centre is created on the first call and shared by every later one.
    return platform::Singletons::instance<LibraryCenter>([] { return std::make_shared<LibraryCenter>(); })->center;
}

bool GADNotificationCenter::isNotificationURL(const platform::URL& url) {
    return url.scheme() && *url.scheme() == kGADMessageScheme;
}

std::string GADNotificationCenter::notificationNameFromURL(const platform::URL& url) {
    std::string path = url.path();
    // "/resize" gives "resize"; an empty path stays empty.
    return path.empty() ? path : path.substr(1);
}

platform::Value GADNotificationCenter::userInfoFromURL(const platform::URL& url) {
    platform::Value info = platform::Value::dictionary();
    const std::string query = url.query().value_or("");
    std::size_t start = 0;
    // The test uses <= so an empty query, or a final "&", still gives one empty piece, which is
    // then skipped for lacking "=": "top=100&x" yields only top → "100".
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string_view piece(query.data() + start, end - start);
        start = end + 1;
        std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        auto value = platform::stringByReplacingPercentEscapesUsingEncoding(piece.substr(equals + 1),
                                                                            platform::StringEncoding::UTF8);
        if (!value) continue;
        info.set(std::string(piece.substr(0, equals)), *value);
    }
    return info;
}

void GADNotificationCenter::postNotificationFromURLObject(const platform::URL& url, std::shared_ptr<void> object) {
    if (!isNotificationURL(url)) return;
    defaultCenter().post(notificationNameFromURL(url), std::move(object), userInfoFromURL(url));
}

std::string GADNotificationCenter::jsNotificationScript(const std::string& name, const platform::Value& userInfo) {
    std::string script = kGADNativeEventFunction;
    script += '(';
    platform::appendScriptStringLiteral(script, name, platform::ScriptQuote::Single);
    script += ", {";
    bool first = true;
    // A user info that is not a dictionary gives an empty object: fn('name', {}).
    if (const auto* entries = userInfo.dictionaryIf()) {
        for (const auto& [key, value] : *entries) {
            if (!first) script += ',';
            first = false;
            platform::appendScriptStringLiteral(script, key, platform::ScriptQuote::Single);
            script += ':';
            platform::appendScriptStringLiteral(script, value.stringValue(), platform::ScriptQuote::Single);
        }
    }
    script += "})";
    return script;
}
