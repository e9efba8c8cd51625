// The identity class operations of AdMobURLDownload: the User-Agent and the hashed device identifier.
#include "platform/device/device.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "src/ads/admob/admob_localizer.h"
#include "src/ads/admob/admob_servers.h"
#include "src/ads/admob/admob_url_download.h"

namespace {

// Built once per launch and shared read-only.
struct AdMobUserAgent {
    // The finished User-Agent string; buildUserAgent fills it and userAgent only reads it.
    std::string text;
};

// Assembles the string from the device model, system name and version, hardware machine name,
// lowercased locale, SDK version constant, and the bundle's DTSDKName when that is a string.
std::string buildUserAgent() {
    auto device = platform::Device::currentDevice();
    std::string model = device->model();
    // An iPad running a phone application: the system did not say otherwise.
    if (model == "iPad" && device->userInterfaceIdiom() != platform::UserInterfaceIdiom::Pad)
        model = "iPad compatibility";

    std::string version = device->systemVersion();
    // Dots become underscores, so a version "3.1.2" is written as "3_1_2".
    for (char& c : version)
        if (c == '.') c = '_';

    std::optional<std::string> locale = AdMobLocalizer::currentLocale();
    // With no current locale, the literal text "(null)" takes the locale's place.
    std::string text = "Mozilla/5.0 (" + model + "; U; CPU " + device->systemName() + " " + version +
                       " like Mac OS X; HW " + device->machine() + "; " +
                       (locale ? platform::lowercase(*locale) : std::string("(null)")) +
                       ") AppleWebKit/525.18.1 (KHTML, like Gecko) (AdMob-iSDK-" + kAdMobSDKVersion;
    const platform::Value& sdkName = platform::Bundle::mainBundle()->objectForInfoDictionaryKey("DTSDKName");
    // Without a string DTSDKName the text closes right after the SDK version, e.g.
    // "...(AdMob-iSDK-<version>)".
    if (sdkName.isString()) text += "; " + sdkName.asString();
    return text + ")";
}

}  // namespace

// The lambda is the factory Singletons::instance uses to make the shared AdMobUserAgent; the
// caller gets its own copy of the text.
std::string AdMobURLDownload::userAgent() {
    return platform::Singletons::instance<AdMobUserAgent>([] {
               return std::make_shared<AdMobUserAgent>(AdMobUserAgent{buildUserAgent()});
           })->text;
}

std::optional<std::string> AdMobURLDownload::hashedISU() {
    std::string identifier = platform::Device::currentDevice()->uniqueIdentifier();
    // An empty identifier answers nullopt instead of a hash.
    if (identifier.empty()) return std::nullopt;
    // The MD5 digest of the identifier is written as uppercase hex.
    return platform::hexString(platform::md5(identifier), platform::HexCase::Upper);
}
