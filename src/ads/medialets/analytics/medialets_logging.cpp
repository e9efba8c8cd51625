/*
 * Decides which log levels are on from the settings store and writes messages tagged "*MMT*" with
 * the current run ID in hex. The level is read from MedialetsLogLevelKey, falling back to
 * MMLogLevelKey.
 */
#include "src/ads/medialets/analytics/medialets_logging.h"

#include <optional>

#include "platform/foundation/log.h"
#include "platform/foundation/strings.h"
#include "src/ads/medialets/analytics/medialets_run_state.h"
#include "src/ads/medialets/analytics/medialets_settings_store.h"

namespace {

std::optional<std::string> logLevel() {
    // The first key wins whenever it is set, even when its value matches no level.
    if (auto level = MedialetsSettingsStore::stringForKey(MedialetsLogLevelKey)) return level;
    return MedialetsSettingsStore::stringForKey(MMLogLevelKey);
}

}  // namespace

void MedialetsLogging::logWithArgs(const std::string& message) {
    platform::log("*MMT* %@  (run ID %X)", message, unsigned(MedialetsRunState::current()->runID.load()));
}

bool MedialetsLogging::logInternalEnabled() {
    auto level = logLevel();
    // Case-insensitive. "VERBOSE" or the configured debug value turns internal logging on, but
    // "DEBUG" alone does not.
    return level && (platform::equalsIgnoringCase(*level, "VERBOSE") || platform::equalsIgnoringCase(*level, debugValue()));
}

bool MedialetsLogging::logDebugEnabled() {
    auto level = logLevel();
    return level && platform::equalsIgnoringCase(*level, "DEBUG");
}

bool MedialetsLogging::broadcastDebugEnabled() {
    // Unlike the level checks, this comparison is case-sensitive, and an unset setting never
    // matches.
    return MedialetsSettingsStore::stringForKey("MMBroadcastDebugLevel") == debugValue();
}

std::string MedialetsLogging::debugValue() { return platform::Settings::value(kMedialetsDebugValueSetting); }
