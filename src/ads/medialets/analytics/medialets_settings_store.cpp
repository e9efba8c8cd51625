/*
 * Reads a key from three layers in turn (environment, user defaults, Info.plist) and writes to the
 * user defaults only. Every typed getter goes through objectForKey and only then checks the type,
 * so the first layer holding the key decides the answer even when its value has the wrong type.
 * Every setter funnels into setObjectForKey, which synchronises after each write.
 */
#include "src/ads/medialets/analytics/medialets_settings_store.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/process_info.h"
#include "platform/foundation/user_defaults.h"

platform::Value MedialetsSettingsStore::objectForKey(std::string_view key) {
    // An environment variable answers even when it is empty. It always arrives as a string, so
    // boolForKey and floatForKey read it as NO or 0.
    if (auto fromEnvironment = platform::ProcessInfo::environmentValue(key)) return platform::Value(*fromEnvironment);
    platform::Value fromDefaults = platform::UserDefaults::standardUserDefaults()->objectForKey(key);
    if (!fromDefaults.isNull()) return fromDefaults;
    return platform::Bundle::mainBundle()->objectForInfoDictionaryKey(key);
}

bool MedialetsSettingsStore::keyExists(std::string_view key) { return !objectForKey(key).isNull(); }

std::optional<std::string> MedialetsSettingsStore::stringForKey(std::string_view key) {
    platform::Value value = objectForKey(key);
    if (const platform::ValueString* s = value.stringIf()) return *s;
    return std::nullopt;
}

bool MedialetsSettingsStore::boolForKey(std::string_view key) {
    platform::Value value = objectForKey(key);
    // A number of zero and anything that is not a number both read as NO.
    return value.isNumber() && value.boolValue();
}

float MedialetsSettingsStore::floatForKey(std::string_view key) {
    platform::Value value = objectForKey(key);
    return value.isNumber() ? value.floatValue() : 0.0f;
}

void MedialetsSettingsStore::setObjectForKey(const platform::Value& value, std::string_view key) {
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey(value, key);
    defaults->synchronize();
}

void MedialetsSettingsStore::setStringForKey(const std::optional<std::string>& value, std::string_view key) {
    // nullopt becomes a null Value, so clearing a string removes the key rather than storing empty
    // text.
    setObjectForKey(value ? platform::Value(*value) : platform::Value(), key);
}

void MedialetsSettingsStore::setBoolForKey(bool value, std::string_view key) { setObjectForKey(platform::Value(value), key); }

void MedialetsSettingsStore::setFloatForKey(float value, std::string_view key) { setObjectForKey(platform::Value(value), key); }

void MedialetsSettingsStore::removeObjectForKey(std::string_view key) { setObjectForKey(platform::Value(), key); }
