/*
 * Parses the query part of a bridge link into decoded name-value pairs, returned either in order
 * or as a dictionary.
 */
#include "src/ads/medialets/ads/mm_bridge_arguments.h"

#include "platform/foundation/log_excerpt.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "src/ads/medialets/analytics/medialets_logging.h"

namespace {

std::string decoded(std::string_view text) {
    auto plain = platform::stringByReplacingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8);
    // Text whose escapes do not decode is kept raw, and is trimmed either way.
    return platform::trimWhitespace(plain ? *plain : std::string(text));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> medialetsBridgeArgumentPairs(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // Only the first '?' counts; any later one is part of the query.
    std::size_t question = text.find('?');
    if (question == std::string_view::npos) return pairs;
    std::string_view query = text.substr(question + 1);
    MedialetsLogging::logInternal("MMJSBridge extracting args: %@", platform::logExcerpt(query));
    for (const std::string& pair : platform::split(query, "&")) {
        // Empty pieces, as in "a=1&&b=2", are skipped.
        if (pair.empty()) continue;
        std::size_t equals = pair.find('=');
        // The name ends at the first '=', so "x=a=b" gives x the value "a=b"; a piece with no '='
        // gets an empty value.
        std::string name = decoded(std::string_view(pair).substr(0, equals));
        std::string value = equals == std::string::npos ? std::string() : decoded(std::string_view(pair).substr(equals + 1));
        MedialetsLogging::logInternal("%@ = %@", platform::logExcerpt(name), platform::logExcerpt(value));
        pairs.emplace_back(std::move(name), std::move(value));
    }
    return pairs;
}

platform::Value medialetsBridgeArguments(std::string_view text) {
    // No '?' gives a null value, while "ad?" gives an empty dictionary. Because set overwrites, a
    // repeated name keeps its last value.
    if (text.find('?') == std::string_view::npos) return {};
    platform::Value arguments = platform::Value::dictionary();
    for (auto& [name, value] : medialetsBridgeArgumentPairs(text)) arguments.set(std::move(name), std::move(value));
    return arguments;
}
