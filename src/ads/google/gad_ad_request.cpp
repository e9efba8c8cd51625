// The request road of the ad worker: validation, defaults, the request dictionary and the
// adjustments the ad page's JSON gets.
#include <algorithm>
#include <map>

#include "platform/device/device.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/format.h"
#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/net/network_reachability.h"
#include "platform/ui/color_value.h"
#include "platform/ui/screen.h"
#include "src/ads/google/gad_ad_view_controller_private.h"
#include "src/ads/google/gad_request_error.h"
#include "src/ads/google/gad_settings.h"
#include "src/ads/google/gad_signals_provider.h"
#include "src/ads/google/gad_timing_manager.h"
#include "src/ads/google/gad_utilities.h"
#include "src/ads/google/gan_global_store.h"

namespace {

// Each choice is compared exactly, case-sensitively.
bool isOneOf(const std::string& value, std::initializer_list<const char*> choices) {
    return std::any_of(choices.begin(), choices.end(), [&](const char* c) { return value == c; });
}

// Each element becomes its string value, so ["1","2"] joined with "+" gives "1+2".
std::string joined(const platform::Value& array, const char* separator) {
    std::vector<std::string> parts;
    for (const auto& item : array.asArray()) parts.push_back(item.stringValue());
    return platform::join(parts, separator);
}

}  // namespace

// Chooses the request kind, stores it in adRequest_ and returns an empty error when the request is
// valid. An AdSense client ID wins when a DoubleClick key name is also present. AdSense needs a
// company name, an app name and the application ID. For DoubleClick, a size profile, if given,
// must be xl, l, m, s or t. With neither key, adRequest_ becomes none and the missing-client error
// is returned.
platform::Error GADAdViewControllerPrivate::isValidRequest(const platform::Value& attributes) {
    if (attributes.contains(kGADAdSenseClientID)) {
        if (!attributes.contains(kGADAdSenseCompanyName) || !attributes.contains(kGADAdSenseAppName))
            return GADRequestError::errorWithCodeRequest(kGADRequestErrorMissingCompanyOrAppName, attributes);
        if (!attributes.contains(kGADAdSenseApplicationAppleID))
            return GADRequestError::errorWithCodeRequest(kGADRequestErrorMissingApplicationID, attributes);
        // Compared by value: an equal text made at run time asks for audio too.
        const platform::ValueString* type = attributes[kGADAdSenseAdType].stringIf();
        adRequest_ = type && *type == kGADAdSenseAudioAdType ? kGADRequestAdSenseAudio : kGADRequestAdSense;
        return {};
    }
    if (attributes.contains(kGADDoubleClickKeyname)) {
        if (attributes.contains(kGADDoubleClickSizeProfile) &&
            !isOneOf(attributes[kGADDoubleClickSizeProfile].stringValue(), {"xl", "l", "m", "s", "t"}))
            return GADRequestError::errorWithCodeRequest(kGADRequestErrorBadSizeProfile, attributes);
        adRequest_ = kGADRequestDoubleClick;
        return {};
    }
    adRequest_ = kGADRequestNone;
    return GADRequestError::errorWithCodeRequest(kGADRequestErrorMissingClientOrKey, attributes);
}

// Given attributes override defaults with the same key, so color_bg "FFFFFF" replaces "000000" and
// the other colors keep their defaults. Attributes that are not a dictionary yield the defaults
// alone.
platform::Value GADAdViewControllerPrivate::applyDefaultAdSenseAttributes(const platform::Value& attributes) {
    platform::Value merged = platform::Value::dictionary({{"color_bg", "000000"},
                                                          {"color_border", "000000"},
                                                          {"color_link", "FFFFFF"},
                                                          {"color_text", "FFFFFF"},
                                                          {"color_url", "14b869"}});
    if (const auto* entries = attributes.dictionaryIf())
        for (const auto& [key, value] : *entries) merged.set(key, value);
    return merged;
}

// Takes a color object or a web color string. For a null value or any other kind, the background
// is black.
void GADAdViewControllerPrivate::applyBackgroundColor(const platform::Value& color) {
    std::optional<platform::Color> background;
    if (auto object = color.objectAs<platform::ColorValue>()) background = object->color();
    else if (const platform::ValueString* text = color.stringIf()) background = GADUtilities::webColorStringToUIColor(*text);
    if (auto view = webView()) view->setBackgroundColor(background.value_or(platform::Color::blackColor()));
}

// Sizes the web view, shows the spinner and validates; a failed validation hides the spinner and
// reports. cachedFileDownloadDidEnd also calls this with the pending attributes, so a resumed load
// runs again from the top. Merging the AdSense defaults a second time changes nothing, because the
// given values win.
void GADAdViewControllerPrivate::loadGoogleAd(const platform::Value& attributesGiven) {
    if (auto view = webView()) view->setBounds({0, 0, double(adSize_.width), double(adSize_.height)});
    showSpinner();

    platform::Error invalid = isValidRequest(attributesGiven);
    if (invalid.isSet()) {
        hideSpinner();
        reportLoadFailed(invalid);
        return;
    }
    // These untouched attributes go into every error reported later for this load.
    adRequestAttributes_ = attributesGiven;

    platform::Value attributes = attributesGiven;
    platform::Value color;
    // Only plain AdSense gets the default colors. Audio requests pass a null color and get black.
    if (adRequest_ == kGADRequestAdSense) {
        attributes = applyDefaultAdSenseAttributes(attributesGiven);
        color = attributes[kGADAdSenseBackgroundColor];
    } else if (adRequest_ == kGADRequestDoubleClick) {
        color = attributes[kGADAdSenseBackgroundColor];
    }
    applyBackgroundColor(color);

    // The ad page is generated once the request's script file is on the device; until
    // then the load waits with its attributes.
    auto script = cachedJSFileFor(attributes);
    if (script && script->hasContent()) renderAd(generateAdHTML(attributes));
    else pendingAdAttributes_ = attributes;
}

platform::Value GADAdViewControllerPrivate::buildRequestDictionary(const platform::Value& attributes) {
    // A non-dictionary request starts from an empty dictionary.
    platform::Value request = attributes.isDictionary() ? attributes : platform::Value::dictionary();

    auto bundle = platform::Bundle::mainBundle();
    std::string appName;
    const platform::Value& version = bundle->objectForInfoDictionaryKey(platform::kCFBundleVersionKey);
    // A bundle version of "2.1" and identifier "com.example.app" give
    // "2.1.iphone.com.example.app". Without a version the result is "iphone.com.example.app".
    if (!version.isNull()) appName = platform::format("%@.", version);
    appName += platform::format("iphone.%@", bundle->bundleIdentifier());
    request.set("app_name", appName);
    request.set("js", "afma-sdk-i-v3.0");
    const bool banner = adSize_ == kGADAdSize320x50;
    // The banner size gives "320x50_mb"; any other size, such as 300x250, gives "300x250_as".
    request.set("format", platform::format("%dx%d%@", int(adSize_.width), int(adSize_.height), banner ? "_mb" : "_as"));
    request.set("platform", platform::Device::currentDevice()->model());

    // Requests without an AdSense client ID, such as DoubleClick, get only the four fields above.
    if (request.contains(kGADAdSenseClientID)) {
        const std::string client = request[kGADAdSenseClientID].stringValue();
        // The mismatch is only logged; the supplied ID is sent unchanged.
        if (auto expected = GADSignalsProvider::shared()->gad_pi(client); expected && *expected != client)
            platform::log("Mismatch warning: Please check your publisher ID. You supplied %@ but we expected %@", client,
                          *expected);

        // Entries from the global store override request entries with the same key.
        if (platform::ClassRegistry::classExists(kGANGlobalStoreClassName)) {
            if (auto store = platform::ClassRegistry::objectOf<GANGlobalStore>(kGANGlobalStoreClassName)) {
                platform::Value hit = store->parameters();
                if (const auto* entries = hit.dictionaryIf())
                    for (const auto& [key, value] : *entries) request.set(key, value);
            }
        }

        if (auto language = requestLanguage()) request.set("hl", *language);
        if (adRequest_ != kGADRequestDoubleClick) request.set("muid", GADUtilities::deviceIdentifierBase64());

        // "net" is "ed" on a cellular connection and "wi" on any other reachable one. When flags
        // are unknown or the host is unreachable, "net" is not set.
        if (auto target = platform::NetworkReachability::createWithName(platform::Settings::value(kGoogleSearchHostSetting))) {
            std::uint32_t flags = 0;
            if (target->getFlags(&flags) && (flags & platform::kNetworkReachabilityFlagsReachable))
                request.set("net", (flags & platform::kNetworkReachabilityFlagsIsWWAN) ? "ed" : "wi");
        }

        auto view = webView();
        // Sends the distances from the web view's edges to the application frame's edges. With an
        // application frame of (0,20,320,460) and a web frame of (0,430,320,50), lsp is 0, tsp is
        // 410, rsp is 0 and bsp is 0.
        if (request.contains(kGADAdSenseExpandDirections) && view && view->superview()) {
            const platform::Rect app = platform::Screen::applicationFrame();
            const platform::Rect web = view->frame();
            request.set("lsp", int(web.origin.x - app.origin.x));
            request.set("tsp", int(web.origin.y - app.origin.y));
            request.set("rsp", int((app.origin.x + app.size.width) - (web.origin.x + web.size.width)));
            request.set("bsp", int((app.origin.y + app.size.height) - (web.origin.y + web.size.height)));
        }

        auto timings = GADTimingManager::sharedManager();
        // The request timing read here belongs to the previous render, because renderAd starts a
        // new one only after this page is built. A zero elapsed time is not sent.
        if (auto timing = timings->newestTimingForCategory(kGADRequestTimingCategory); timing && timing->elapsedMilliseconds() != 0)
            request.set("prl", timing->elapsedMillisecondsString());
        if (auto timing = timings->newestTimingForCategory(kGADClickTimingCategory); timing && timing->elapsedMilliseconds() != 0) {
            request.set("pcl", timing->elapsedMillisecondsString());
            platform::Value clickString = timing->valueForKey(kGADClickStringKey);
            if (!clickString.isNull()) request.set("pai", clickString);
        }
        // Both categories are cleared, so each timing is reported in one request only.
        timings->removeAllTimingsForCategory(kGADRequestTimingCategory);
        timings->removeAllTimingsForCategory(kGADClickTimingCategory);
    }

    // Stored before the JSON adjustments. refreshAd reuses it.
    currentRequest_ = request;
    return request;
}

void GADAdViewControllerPrivate::adjustAdSenseAttributesForJSON(platform::Value& attributes) {
    // An application ID of "0" forces a test request.
    if (attributes[kGADAdSenseApplicationAppleID].stringValue() == "0") attributes.set(kGADAdSenseIsTestAdRequest, true);

    // When adtest is absent the attribute stays absent, but isTestAd_ is true. A number counts as
    // test when nonzero. A string counts as test unless it is off, no, false or 0 in any case, so
    // "OFF" gives off and "yes" gives on. The value is then normalized to "on" or "off".
    bool isTest = true;
    const platform::Value& adtest = attributes[kGADAdSenseIsTestAdRequest];
    if (!adtest.isNull()) {
        if (adtest.isNumber()) {
            isTest = adtest.boolValue();
        } else if (adtest.isString()) {
            std::string lower = platform::lowercase(adtest.asString());
            isTest = !isOneOf(lower, {"off", "no", "false", "0"});
        }
        attributes.set(kGADAdSenseIsTestAdRequest, isTest ? "on" : "off");
    }
    isTestAd_ = isTest;

    if (const platform::ValueString* keywords = attributes[kGADAdSenseKeywords].stringIf()) {
        std::string stripped = *keywords;
        // Every single quote is removed from the keywords.
        std::erase(stripped, '\'');
        attributes.set(kGADAdSenseKeywords, stripped);
    }
    if (attributes[kGADAdSenseChannelIDs].isArray())
        attributes.set(kGADAdSenseChannelIDs, joined(attributes[kGADAdSenseChannelIDs], "+"));
    // A true medium filter is replaced by adsafe=medium. A false one is left in place.
    if (attributes.contains(kGADAdSenseMediumFilter) && attributes[kGADAdSenseMediumFilter].boolValue()) {
        attributes.set("adsafe", "medium");
        attributes.remove(kGADAdSenseMediumFilter);
    }
}

platform::Value GADAdViewControllerPrivate::adjustedAttributesForJSON(const platform::Value& request) {
    platform::Value attributes = request.isDictionary() ? request : platform::Value::dictionary();
    if (adRequest_ == kGADRequestAdSense || adRequest_ == kGADRequestAdSenseAudio) adjustAdSenseAttributesForJSON(attributes);
    else isTestAd_ = false;

    std::string signal;
    if (GADSignalsProvider::shared()->gad_gmrs(signal)) {
        std::vector<std::string> parts = platform::split(signal, "=");
        // A signal such as "k=v" adds the key k with the value v. A signal with no value after "="
        // adds nothing.
        if (parts.size() >= 2 && !parts[1].empty()) attributes.set(parts[0], parts[1]);
    }
    return attributes;
}

std::optional<std::string> GADAdViewControllerPrivate::requestLanguage() {
    // The user defaults answer "AppleLanguages" from the device's own preference (their
    // global domain) when the application has stored none.
    platform::Value languages = platform::UserDefaults::standardUserDefaults()->arrayForKey("AppleLanguages");
    // With no preferred language, or an empty first entry, the result is empty and
    // buildRequestDictionary sets no "hl".
    if (!languages.isArray() || languages.count() == 0) return std::nullopt;
    std::string first = languages[0].stringValue();
    if (first.empty()) return std::nullopt;
    // Codes the server names differently are mapped: "zh-Hans" becomes "zh-CN" and "nb" becomes
    // "no". Others, such as "en", pass through unchanged.
    static const std::map<std::string, std::string> kServerNames = {
        {"zh-Hans", "zh-CN"}, {"zh-Hant", "zh-TW"}, {"pt", "pt-BR"}, {"nb", "no"}};
    auto mapped = kServerNames.find(first);
    return mapped == kServerNames.end() ? first : mapped->second;
}
