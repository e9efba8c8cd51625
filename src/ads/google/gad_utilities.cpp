/*
 * Implements the shared helpers. The private-object table maps a key's address to a weak key and a
 * strong object under one mutex. Expired entries are swept whenever objects are set or removed.
 * The application identifier is kept in a process singleton after its first lookup. Both device
 * identifiers encode the same MD5 digest of the device's unique identifier.
 */
#include "src/ads/google/gad_utilities.h"

#include <map>
#include <mutex>

#include "platform/device/device.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/hex.h"
#include "platform/foundation/random.h"
#include "platform/foundation/singletons.h"
#include "platform/foundation/strings.h"
#include "platform/foundation/url_escape.h"
#include "platform/foundation/user_defaults.h"
#include "src/ads/google/gtm_base64.h"

namespace {

constexpr const char* kApplicationIdentifierKey = "GADApplicationIdentifier";

struct PrivateObjectTable {
    struct Entry {
        std::weak_ptr<const void> key;
        std::shared_ptr<void> object;
    };
    std::mutex mutex;
    std::map<const void*, Entry> entries;

    // Entries whose key is gone are dropped, so a new object at a freed address never
    // finds its predecessor's worker.
    void sweep() {
        std::erase_if(entries, [](const auto& e) { return e.second.key.expired(); });
    }
};

PrivateObjectTable& privateObjects() {
    static auto* table = new PrivateObjectTable;  // never destroyed: facades may go at exit
    return *table;
}

// The application identifier made in this process.
struct ApplicationIdentifier {
    std::mutex mutex;
    std::string value;
};

platform::Data deviceIdentifierDigest() {
    return platform::md5(platform::Device::currentDevice()->uniqueIdentifier());
}

}  // namespace

void GADUtilities::setPrivateObjectForKey(std::shared_ptr<void> object, const std::shared_ptr<const void>& key) {
    auto& table = privateObjects();
    std::lock_guard lock(table.mutex);
    table.sweep();
    // The sweep runs even when the call does nothing else, so stale entries still get dropped.
    if (!key) return;
    // A null object clears the key's entry.
    if (!object) {
        table.entries.erase(key.get());
        return;
    }
    // A second set for the same key replaces the earlier object.
    table.entries[key.get()] = {key, std::move(object)};
}

std::shared_ptr<void> GADUtilities::privateObjectForKey(const void* key) {
    auto& table = privateObjects();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(key);
    // An entry can outlive its key until the next sweep, so the expiry check keeps a reused
    // address from returning the old object.
    if (it == table.entries.end() || it->second.key.expired()) return nullptr;
    return it->second.object;
}

void GADUtilities::removePrivateObjectForKey(const void* key) {
    auto& table = privateObjects();
    std::lock_guard lock(table.mutex);
    table.entries.erase(key);
    table.sweep();
}

std::string GADUtilities::appendQueryParametersToURL(const platform::Value& parameters, const std::string& url) {
    std::string out = url;
    const auto* entries = parameters.dictionaryIf();
    if (!entries) return out;
    bool hasQuery = out.find('?') != std::string::npos;
    for (const auto& [key, value] : *entries) {
        out += hasQuery ? '&' : '?';
        hasQuery = true;
        // Keys go in unescaped. Only the values are percent-escaped.
        out += key;
        std::string text = value.isNull() ? std::string() : value.description();
        auto escaped = platform::stringByAddingPercentEscapesUsingEncoding(text, platform::StringEncoding::UTF8);
        // If escaping fails or the text is empty, only the key is written.
        if (escaped && !escaped->empty()) {
            out += '=';
            out += *escaped;
        }
    }
    return out;
}

std::string GADUtilities::appendQueryKeyValueToURL(const std::string& key, const platform::Value& value,
                                                   const std::string& url) {
    platform::Value one = platform::Value::dictionary();
    one.set(key, value);
    return appendQueryParametersToURL(one, url);
}

void GADUtilities::getOSMajorMinorBugFix(int* major, int* minor, int* bugFix) {
    std::string version = platform::Device::currentDevice()->systemVersion();
    int parts[3] = {0, 0, 0};
    std::size_t start = 0;
    // Parts are read up to each dot. Example: "4.3.1" gives 4, 3, 1. For "4.3" the third pass
    // finds start 4 past size 3, so the loop ends and bugFix stays 0.
    for (int i = 0; i < 3 && start <= version.size(); ++i) {
        std::size_t dot = version.find('.', start);
        if (dot == std::string::npos) dot = version.size();
        parts[i] = platform::stringIntValue(std::string_view(version).substr(start, dot - start));
        start = dot + 1;
    }
    if (major) *major = parts[0];
    if (minor) *minor = parts[1];
    if (bugFix) *bugFix = parts[2];
}

std::string GADUtilities::deviceIdentifier() {
    return platform::hexString(deviceIdentifierDigest(), platform::HexCase::Upper);
}

std::string GADUtilities::deviceIdentifierBase64() {
    return GTMBase64::stringByWebSafeEncodingDataPadded(deviceIdentifierDigest(), false);
}

std::string GADUtilities::applicationIdentifier() {
    auto kept = platform::Singletons::instance<ApplicationIdentifier>([] { return std::make_shared<ApplicationIdentifier>(); });
    // The lock spans the defaults read and write, so concurrent first calls cannot each generate
    // and store a different UUID.
    std::lock_guard lock(kept->mutex);
    if (!kept->value.empty()) return kept->value;
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto stored = defaults->stringForKey(kApplicationIdentifierKey);
    // An empty stored string counts as missing and is replaced by a new UUID.
    if (stored && !stored->empty()) {
        kept->value = *stored;
    } else {
        kept->value = platform::uuidString();
        // Synchronizing right away keeps the same identifier for later launches.
        defaults->setObjectForKey(kept->value, kApplicationIdentifierKey);
        defaults->synchronize();
    }
    return kept->value;
}
