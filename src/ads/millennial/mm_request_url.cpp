/*
 * Builds the ad-request and conversion addresses by formatting fixed parameters around escaped
 * values. The delegate's extra parameters go in after the user agent, with reserved keys dropped,
 * so they never repeat a parameter the request sets itself.
 */
#include "src/ads/millennial/mm_request_url.h"

#include <array>

#include "platform/foundation/format.h"
#include "platform/foundation/url_escape.h"

namespace {

// The comparison with these names is exact and case-sensitive, so a key differing only in case is
// passed through.
constexpr std::array<const char*, 8> kReservedKeys = {"sdkapid", "auid", "mmisdk", "adtype",
                                                      "hswd",    "hsht", "mode",   "accelerometer"};

bool isReserved(std::string_view key) {
    for (const char* reserved : kReservedKeys)
        if (key == reserved) return true;
    return false;
}

}  // namespace

const char* millennialAdTypeName(int adType) {
    switch (adType) {
    case 2: return "MMBannerAdBottom";
    case 3: return "MMBannerAdRectangle";
    case 4: return "MMFullScreenAdLaunch";
    case 5: return "MMFullScreenAdTransition";
    // Any unknown type, including 0 or a negative number, reads as a top banner.
    default: return "MMBannerAdTop";
    }
}

std::string escapeMillennialQueryComponent(std::string_view text) {
    // UTF-8 can encode any string we hold, so the escape cannot fail.
    return platform::stringByAddingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8, "&=#+?")
        .value_or(std::string());
}

// Values that are not strings go in as their description text and are escaped the same way as
// keys.
std::string millennialExtraParameters(const platform::Value& parameters) {
    const platform::Dictionary* dictionary = parameters.dictionaryIf();
    if (!dictionary) return {};
    std::string out;
    for (const auto& [key, value] : *dictionary) {
        if (isReserved(key)) continue;
        out += '&';
        out += escapeMillennialQueryComponent(key);
        out += '=';
        out += escapeMillennialQueryComponent(value.description());
    }
    return out;
}

std::string buildMillennialRequestURL(std::string_view serverBase, const MMRequestParameters& p) {
    // "%1.0f" prints width and height with no decimals, so 320.4 becomes "320". The
    // extra-parameter string is already escaped and starts with "&", so it sits directly after the
    // user agent.
    std::string url = platform::format(
        "%@/getAd.php5?sdkapid=%@&auid=%@&mmisdk=%@&ua=%@%@&adtype=%@&hswd=%1.0f&hsht=%1.0f", std::string(serverBase),
        escapeMillennialQueryComponent(p.apid), escapeMillennialQueryComponent(p.deviceId),
        escapeMillennialQueryComponent(kMillennialSDKVersion), escapeMillennialQueryComponent(p.userAgent),
        millennialExtraParameters(p.extraParameters), millennialAdTypeName(p.adType), p.width, p.height);
    // Test mode adds a parameter only when it is set, while the accelerometer flag is always sent
    // as true or false.
    if (p.testMode) url += "&mode=inapptest";
    url += p.accelerometer ? "&accelerometer=true" : "&accelerometer=false";
    return url;
}

std::string buildMillennialConversionURL(std::string_view serverBase, std::string_view goalId,
                                         std::string_view deviceId) {
    return platform::format("%@/handleConversion?goalid=%@&auid=%@", std::string(serverBase),
                            escapeMillennialQueryComponent(goalId), escapeMillennialQueryComponent(deviceId));
}
