/*
 * Builds the shortening request from the long link and three settings, and reads the short link
 * from the XML reply. The parser turns every failure into nullopt, so the caller has one case to
 * fall back on.
 */
#include "src/share/screen/url_shortening.h"

#include "platform/foundation/url_escape.h"
#include "src/formats/xml_document.h"
#include "src/share/screen/share_settings.h"

namespace {

constexpr const char* kShortUrlPath = "/bitly/results/nodeKeyVal/shortUrl";

std::string queryValue(const std::string& text) {
    // The reserved characters are escaped too, so a long link's own "&" or "=" cannot end its
    // value early. A failed escape gives an empty value.
    return platform::stringByAddingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8,
                                                               "!*'();:@&=+$,/?#[]")
        .value_or("");
}

}  // namespace

std::string shortenRequestAddress(const std::string& longUrl) {
    std::string base = platform::Settings::value(kShortenerBaseURLSetting);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/shorten?version=2.0.1&longUrl=" + queryValue(longUrl) +
           "&login=" + queryValue(platform::Settings::value(kShortenerLoginSetting)) +
           "&apiKey=" + queryValue(platform::Settings::value(kShortenerAPIKeySetting)) + "&format=xml";
}

std::optional<std::string> shortURLFromReply(const platform::Data& reply) {
    platform::Error error;
    auto document = CXMLDocument::createWithDataOptions(reply, 1, &error);
    if (!document) return std::nullopt;
    auto nodes = document->nodesForXPath(kShortUrlPath);
    if (nodes.empty()) return std::nullopt;
    auto value = nodes.front()->stringValue();
    if (!value || value->empty()) return std::nullopt;
    return value;
}
