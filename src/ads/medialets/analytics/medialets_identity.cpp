/*
 * Resolves the library's identity values by searching user defaults and the Info.plist in a fixed
 * order per value, returning the first entry that is a string. Setters write one key through
 * MedialetsSettingsStore, and that key is not always the first one searched. The derived
 * identifiers prefer a non-empty server token and fall back to the app ID or the device ID.
 */
#include "src/ads/medialets/analytics/medialets_identity.h"

#include <initializer_list>

#include "platform/foundation/bundle.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/user_defaults.h"
#include "src/ads/medialets/analytics/medialets_device_data.h"
#include "src/ads/medialets/analytics/medialets_settings_store.h"

namespace {

// The two sources a key can be read from.
enum class Layer { Defaults, InfoPlist };

// The first string found along `order`.
std::optional<std::string> firstString(std::initializer_list<std::pair<Layer, const char*>> order) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto bundle = platform::Bundle::mainBundle();
    // The order of the pairs is the precedence. A non-string value is skipped rather than ending
    // the search; for example, a number under defaults "MedialetsAppID" and "abc" under "MMAppID"
    // gives "abc". Nothing found gives nullopt.
    for (const auto& [layer, key] : order) {
        const platform::Value value =
            layer == Layer::Defaults ? defaults->objectForKey(key) : bundle->objectForInfoDictionaryKey(key);
        if (const platform::ValueString* s = value.stringIf()) return *s;
    }
    return std::nullopt;
}

}  // namespace

// setAppID writes "MMAppID", which is searched second, so a string under defaults "MedialetsAppID"
// still shadows any value set here.
std::optional<std::string> MedialetsIdentity::appID() const {
    return firstString({{Layer::Defaults, "MedialetsAppID"},
                        {Layer::Defaults, "MMAppID"},
                        {Layer::InfoPlist, "MedialetsAppID"},
                        {Layer::InfoPlist, "MMAppID"}});
}

void MedialetsIdentity::setAppID(const std::optional<std::string>& appID) {
    MedialetsSettingsStore::setStringForKey(appID, "MMAppID");
}

std::optional<std::string> MedialetsIdentity::appVersion() const {
    // "CFBundleShortVersion" (not the platform's "...String" key) is the key the library
    // has always read; applications that set it rely on it answering first.
    return firstString({{Layer::InfoPlist, "CFBundleShortVersion"},
                        {Layer::Defaults, "MedialetsAppVersion"},
                        {Layer::Defaults, "MMAppVersion"},
                        {Layer::InfoPlist, platform::kCFBundleVersionKey}});
}

// Info.plist "CFBundleShortVersion" is searched first, so when the plist has that key this setter
// does not change what appVersion returns.
void MedialetsIdentity::setAppVersion(const std::optional<std::string>& appVersion) {
    MedialetsSettingsStore::setStringForKey(appVersion, "MMAppVersion");
}

std::optional<std::string> MedialetsIdentity::appToken() const {
    return firstString({{Layer::Defaults, "MMAppToken"}, {Layer::InfoPlist, "MMAppToken"}});
}

void MedialetsIdentity::setAppToken(const std::optional<std::string>& appToken) {
    MedialetsSettingsStore::setStringForKey(appToken, "MMAppToken");
}

std::optional<std::string> MedialetsIdentity::deviceToken() const {
    return firstString({{Layer::Defaults, "MMDeviceToken"}, {Layer::InfoPlist, "MMDeviceToken"}});
}

void MedialetsIdentity::setDeviceToken(const std::optional<std::string>& deviceToken) {
    MedialetsSettingsStore::setStringForKey(deviceToken, "MMDeviceToken");
}

bool MedialetsIdentity::v1Upgrade() const {
    // Read straight from user defaults; the Info.plist is never consulted for this flag.
    return platform::UserDefaults::standardUserDefaults()->boolForKey("MMV1Upgrade");
}

void MedialetsIdentity::setV1Upgrade(bool upgraded) { MedialetsSettingsStore::setBoolForKey(upgraded, "MMV1Upgrade"); }

std::optional<std::string> MedialetsIdentity::appIdentifier() const {
    auto token = appToken();
    // An empty token counts as absent. The result can still be nullopt when no app ID is found
    // either.
    if (token && !token->empty()) return token;
    return appID();
}

std::string MedialetsIdentity::deviceIdentifier() const {
    auto token = deviceToken();
    // Always yields a string, falling back to the device's own ID.
    if (token && !token->empty()) return *token;
    return MedialetsDeviceData::deviceID();
}

std::string MedialetsIdentity::systemVersion() const { return MedialetsDeviceData::deviceSystemVersion(); }

std::string MedialetsIdentity::md5DeviceID() const {
    // Hashes the device's own ID, not deviceIdentifier(), so setting a device token never changes
    // this value.
    return platform::hexString(platform::md5(MedialetsDeviceData::deviceID()));
}
