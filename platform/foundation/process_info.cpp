/*
 * Reads the process environment with test overrides applied on top. Each live EnvironmentOverride
 * registers itself in a process-wide list, oldest first, and every read or change of that list or
 * of an override's values takes the same mutex. environment() applies overrides over a full copy
 * of the real environment, and environmentValue() asks overrides before getenv.
 */
#include "platform/foundation/process_info.h"

#include <unistd.h>  // environ

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// Function-local statics are built on first use, so overrides made during static initialisation
// still find them.
std::mutex& overridesMutex() {
    static std::mutex m;
    return m;
}

// Live overrides, oldest first; guarded by overridesMutex().
std::vector<testing::EnvironmentOverride*>& liveOverrides() {
    static std::vector<testing::EnvironmentOverride*> all;
    return all;
}

}  // namespace

std::map<std::string, std::string> ProcessInfo::environment() {
    std::map<std::string, std::string> all;
    // Entries without "=" are skipped; for a duplicated name, emplace keeps the first one.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos) continue;
        all.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
    std::lock_guard lock(overridesMutex());
    // Applied oldest first, so a newer override's value replaces an older one; a hidden name is
    // erased.
    for (const testing::EnvironmentOverride* o : liveOverrides())
        for (const auto& [name, value] : o->values_) {
            if (value)
                all[name] = *value;
            else
                all.erase(name);
        }
    return all;
}

std::optional<std::string> ProcessInfo::environmentValue(std::string_view name) {
    std::string key(name);
    {
        std::lock_guard lock(overridesMutex());
        const auto& overrides = liveOverrides();
        // Newest first: the first override naming the key decides, and its nullopt hides the
        // variable without falling through to getenv.
        for (auto it = overrides.rbegin(); it != overrides.rend(); ++it) {
            auto found = (*it)->values_.find(key);
            if (found != (*it)->values_.end()) return found->second;
        }
    }
    // The lock is released before getenv, which does not depend on the override list.
    if (const char* value = std::getenv(key.c_str())) return std::string(value);
    return std::nullopt;
}

namespace testing {

EnvironmentOverride::EnvironmentOverride() {
    std::lock_guard lock(overridesMutex());
    liveOverrides().push_back(this);
}

EnvironmentOverride::~EnvironmentOverride() {
    std::lock_guard lock(overridesMutex());
    auto& overrides = liveOverrides();
    // Removes this object wherever it sits, so overrides destroyed out of order leave the others
    // in place.
    overrides.erase(std::remove(overrides.begin(), overrides.end(), this), overrides.end());
}

void EnvironmentOverride::set(std::string name, std::string value) {
    std::lock_guard lock(overridesMutex());
    // Locked because readers walk values_ under the same mutex.
    values_[std::move(name)] = std::move(value);
}

void EnvironmentOverride::unset(std::string name) {
    std::lock_guard lock(overridesMutex());
    values_[std::move(name)] = std::nullopt;
}

}  // namespace testing
}  // namespace platform
