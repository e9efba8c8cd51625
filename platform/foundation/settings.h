// Settings: the named values the system leaves to whoever builds and runs it (service base
// addresses, built-in keys and salts, the device's locale and time zone, the CA file for
// TLS, the device's identity). Each setting has a default, the value the system ships
// with; three layers override it. From lowest to highest precedence:
//
//   1. the default, written where the setting is defined (a Setting constant);
//   2. the host: values the host program sets at boot (its command line), for every bundle
//      it runs;
//   3. the bundle: the Info.plist dictionary "VarnexSettings", for that application;
//   4. the environment: VARNEX_<NAME> (the name upper-cased, e.g. VARNEX_CA_FILE), for a
//      single run or a test.
//
// The highest layer that has the name wins; a layer that has it with an empty value still
// wins (so an override can blank a default). Values are text; the typed readings follow
// the platform's readings of strings (Value::boolValue and kin). Nothing is cached: a new
// Info.plist takes effect with the next launch's main bundle, the environment at once. The
// host layer survives testing::relaunch(); tests clear it through tests/support/temp_home.h.
//
//   inline constexpr platform::Setting kShortenerBaseSetting{"shortener_base_url", "http://..."};
//   std::string base = platform::Settings::value(kShortenerBaseSetting);
//
// Thread-safe (changing the environment while other threads read it is not).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Setting {
    const char* name;          // lower snake case
    const char* defaultValue;
};

// Settings of the platform itself; the layers above define theirs beside the code that reads them.
inline constexpr Setting kLocaleSetting{"locale", "en_US"};
inline constexpr Setting kTimeZoneSetting{"time_zone", "UTC"};
inline constexpr Setting kCAFileSetting{"ca_file", "/etc/ssl/certs/ca-certificates.crt"};
// The device's preferred languages, most preferred first, comma-separated (the user
// defaults' "AppleLanguages" and Device::preferredLanguages read it).
inline constexpr Setting kLanguagesSetting{"languages", "en"};

class Settings {
public:
    enum class Source { Default, Host, Bundle, Environment };

    static std::string value(const Setting& setting);
    static bool boolValue(const Setting& setting);
    static long long integerValue(const Setting& setting);
    static double doubleValue(const Setting& setting);
    // A comma-separated list: each item trimmed of blanks, empty items dropped.
    static std::vector<std::string> listValue(const Setting& setting);
    // The layer that gave value().
    static Source sourceOf(const Setting& setting);

    // The host layer.
    static void setHostValue(std::string_view name, std::string value);
    static void removeHostValue(std::string_view name);
    static void clearHostValues();

    // Hands kLocaleSetting and kTimeZoneSetting to DateFormatter's process defaults. The host
    // calls it at boot once its settings are in; tests/support/temp_home.h calls it per test.
    static void applyLocaleAndTimeZone();

    // "VARNEX_" + the name upper-cased, characters other than letters and digits as "_".
    static std::string environmentVariableName(std::string_view name);
    static constexpr const char* kInfoPlistKey = "VarnexSettings";

private:
    static std::optional<std::string> lookup(std::string_view name, Source* source);
};

}  // namespace platform
