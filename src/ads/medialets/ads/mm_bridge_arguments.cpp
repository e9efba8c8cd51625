#include "src/ads/medialets/ads/mm_bridge_arguments.h"

#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "src/ads/medialets/analytics/medialets_logging.h"

namespace {

std::string decoded(std::string_view text) {
    auto plain = platform::stringByReplacingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8);
    return platform::trimWhitespace(plain ? *plain : std::string(text));
}

}  // namespace

platform::Value medialetsBridgeArguments(std::string_view text) {
    std::size_t question = text.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = text.substr(question + 1);
    MedialetsLogging::logInternal("MMJSBridge extracting args: %@", std::string(query));
    platform::Value arguments = platform::Value::dictionary();
    for (const std::string& pair : platform::split(query, "&")) {
        if (pair.empty()) continue;
        std::size_t equals = pair.find('=');
        std::string name = decoded(std::string_view(pair).substr(0, equals));
        std::string value = equals == std::string::npos ? std::string() : decoded(std::string_view(pair).substr(equals + 1));
        MedialetsLogging::logInternal("%@ = %@", name, value);
        arguments.set(std::move(name), std::move(value));
    }
    return arguments;
}
