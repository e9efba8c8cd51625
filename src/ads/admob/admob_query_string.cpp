// The query-string class operations of AdMobURLDownload.
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "src/ads/admob/admob_url_download.h"

namespace {

// Both '&' and ';' end a piece.
constexpr std::string_view kPieceSeparators = "&;";

// Returns nothing when the percent escapes do not decode as UTF-8.
std::optional<std::string> unescaped(std::string_view text) {
    return platform::stringByReplacingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8);
}

}  // namespace

// Escapes everything outside the unreserved set; a failed escape becomes an empty string.
std::string AdMobURLDownload::encodeURL(std::string_view text) {
    return platform::escapedOutsideUnreservedSet(text).value_or(std::string());
}

// A non-dictionary gives ""; each value is written through its description().
std::string AdMobURLDownload::queryStringFromDictionary(const platform::Value& dictionary) {
    std::string query;
    if (!dictionary.isDictionary()) return query;
    bool first = true;
    for (const auto& [key, value] : dictionary.asDictionary()) {
        if (!first) query += '&';
        first = false;
        query += encodeURL(key);
        query += '=';
        query += encodeURL(value.description());
    }
    return query;
}

// "A=1;;b=2&c&d=x=y" gives {"a": "1", "b": "2"}: the empty piece is skipped, "c" has no '=', and
// "d=x=y" has two, so both are dropped.
platform::Value AdMobURLDownload::dictionaryFromQueryString(std::optional<std::string_view> query) {
    platform::Value pairs = platform::Value::dictionary();
    if (!query) return pairs;
    std::string_view rest = *query;
    while (!rest.empty()) {
        // Skips runs of separators, so empty pieces never reach the parse.
        std::size_t start = rest.find_first_not_of(kPieceSeparators);
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        std::size_t end = rest.find_first_of(kPieceSeparators);
        std::string_view piece = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);

        std::size_t equals = piece.find('=');
        // A piece needs exactly one '='; "k=" keeps an empty value and "=v" an empty key.
        if (equals == std::string_view::npos || piece.find('=', equals + 1) != std::string_view::npos) continue;
        auto key = unescaped(piece.substr(0, equals));
        auto value = unescaped(piece.substr(equals + 1));
        if (!key || !value) continue;  // escapes that are not UTF-8 text: nothing to hand on
        pairs.set(platform::lowercase(*key), platform::Value(std::move(*value)));
    }
    return pairs;
}
