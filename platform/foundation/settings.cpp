/*
 * Resolves each setting by walking four sources, highest precedence first: the process
 * environment, the main bundle's settings dictionary (only when the sandbox is configured), a
 * process-wide host map, then the Setting's own default. lookup() does the walk and reports the
 * layer it stopped at. value() and the typed readers build on it, and sourceOf() repeats the same
 * walk. The host map is the only state kept here, guarded by its own mutex.
 */
#include "platform/foundation/settings.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/foundation/bundle.h"
#include "platform/foundation/date_format.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/value.h"

namespace platform {

namespace {

// The host layer: names the host program sets, kept in a map whose std::less<> lets find() take a
// string_view without building a string.
struct HostLayer {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> values;
};

HostLayer& host() {
    static HostLayer* h = new HostLayer;
    return *h;
}

}  // namespace

// Example: "ca_file" gives VARNEX_CA_FILE and "time-zone" gives VARNEX_TIME_ZONE; because every
// other character becomes "_", names that differ only in punctuation share one variable.
std::string Settings::environmentVariableName(std::string_view name) {
    std::string out = "VARNEX_";
    for (char c : name) {
        if (c >= 'a' && c <= 'z') out += char(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
        else out += '_';
    }
    return out;
}

std::optional<std::string> Settings::lookup(std::string_view name, Source* source) {
    // An empty variable still counts: getenv returns a non-null empty string, so it wins over
    // every lower layer.
    if (const char* env = std::getenv(environmentVariableName(name).c_str())) {
        *source = Source::Environment;
        return std::string(env);
    }
    if (Sandbox::isConfigured()) {
        const Value& entry = Bundle::mainBundle()->objectForInfoDictionaryKey(kInfoPlistKey)[name];
        // Entries of any other type fall through to the host layer as if absent.
        if (entry.isString() || entry.isNumber()) {
            *source = Source::Bundle;
            return entry.stringValue();
        }
    }
    HostLayer& h = host();
    std::lock_guard lock(h.mutex);
    if (auto it = h.values.find(name); it != h.values.end()) {
        *source = Source::Host;
        return it->second;
    }
    *source = Source::Default;
    return std::nullopt;
}

std::string Settings::value(const Setting& setting) {
    Source source;
    auto v = lookup(setting.name, &source);
    // A Setting whose default is null reads as "".
    return v ? *v : std::string(setting.defaultValue ? setting.defaultValue : "");
}

Settings::Source Settings::sourceOf(const Setting& setting) {
    Source source;
    lookup(setting.name, &source);
    return source;
}

bool Settings::boolValue(const Setting& setting) { return stringBoolValue(value(setting)); }
long long Settings::integerValue(const Setting& setting) { return stringLongLongValue(value(setting)); }
double Settings::doubleValue(const Setting& setting) { return stringDoubleValue(value(setting)); }

std::vector<std::string> Settings::listValue(const Setting& setting) {
    std::vector<std::string> items;
    std::string list = value(setting);
    std::size_t start = 0;
    // Using <= lets the item after the last comma be read. Example: "en, fr,,de" gives en, fr, de;
    // the empty item between the commas is dropped, and an empty setting gives no items.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = trimWhitespaceAndNewlines(std::string_view(list).substr(start, comma - start));
        if (!item.empty()) items.push_back(std::move(item));
        start = comma + 1;
    }
    return items;
}

void Settings::setHostValue(std::string_view name, std::string value) {
    HostLayer& h = host();
    std::lock_guard lock(h.mutex);
    h.values.insert_or_assign(std::string(name), std::move(value));
}

void Settings::removeHostValue(std::string_view name) {
    HostLayer& h = host();
    std::lock_guard lock(h.mutex);
    if (auto it = h.values.find(name); it != h.values.end()) h.values.erase(it);
}

void Settings::clearHostValues() {
    HostLayer& h = host();
    std::lock_guard lock(h.mutex);
    h.values.clear();
}

void Settings::applyLocaleAndTimeZone() {
    DateFormatter::setDefaultLocale(value(kLocaleSetting));
    DateFormatter::setDefaultTimeZone(value(kTimeZoneSetting));
}

}  // namespace platform
