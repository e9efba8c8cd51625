// MedialetsLogging: the tracking library's logger. Every line goes to the system log as
// "*MMT* <message>  (run ID <RunID in upper-case hex>)", the run ID 0 before start-up.
//
// log() always writes; logInternal(), logDebug() and logDebugOrInternal() write when their
// level is on. The level is the text of the setting "MedialetsLogLevel", or, when that is
// not a string, of "MMLogLevel" (the layered settings store): "VERBOSE" or the internal
// debug value turn internal logging on, "DEBUG" debug logging, compared without regard to
// case. Only one level is on at a time, so lines both audiences see use logDebugOrInternal.
//
//   MedialetsAnalyticsManager::logDebugOrInternal("skipping broadcast of %d events - no events to send", 0);
//
// The internal debug value is the setting medialets_debug_value; the same value in
// "MMBroadcastDebugLevel" (exactly, case matters) turns broadcast debugging on.
//
// MedialetsAnalyticsManager derives from it. Thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/format.h"
#include "platform/foundation/settings.h"

inline constexpr platform::Setting kMedialetsDebugValueSetting{"medialets_debug_value", "R4ZV8QWN"};

class MedialetsLogging {
public:
    template <class... Args>
    static void log(std::string_view fmt, const Args&... args) {
        logWithArgs(platform::format(fmt, args...));
    }
    template <class... Args>
    static void logInternal(std::string_view fmt, const Args&... args) {
        if (logInternalEnabled()) log(fmt, args...);
    }
    template <class... Args>
    static void logDebug(std::string_view fmt, const Args&... args) {
        if (logDebugEnabled()) log(fmt, args...);
    }
    template <class... Args>
    static void logDebugOrInternal(std::string_view fmt, const Args&... args) {
        if (logInternalEnabled() || logDebugEnabled()) log(fmt, args...);
    }

    // The writer all of them use: the formatted message, framed with the prefix and run ID.
    static void logWithArgs(const std::string& message);

    static bool logInternalEnabled();
    static bool logDebugEnabled();
    static bool broadcastDebugEnabled();
    // The internal debug value (medialets_debug_value).
    static std::string debugValue();
};
