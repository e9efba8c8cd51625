// MedialetsSettingsStore: the layered settings store every Medialets class reads its
// configuration from. A key is looked up in the process environment, then the user
// defaults, then the application's Info.plist; the first layer that has it answers.
// Writes go to the user defaults only, each followed by a synchronisation.
//
// The typed readings are strict: a string reads as a string only, a number as a bool or
// float only, so a switch given in the environment (always text) exists but reads as NO
// or 0. A missing key or a value of the wrong type reads as nullopt, NO or 0.
//
// This is a layer of its own, beside platform::Settings: its keys ("MMLogLevel",
// "MMTrackingServerURL", ...) are the library's, and host applications set them by name.
// MedialetsAnalyticsManager derives from it, so callers write
// MedialetsAnalyticsManager::stringForKey(MMLogLevelKey).
//
// Thread-safe (the user defaults and the environment may be read from any thread).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

// Keys exported for host applications; each holds its own name without "Key".
inline constexpr const char* MedialetsLogLevelKey = "MedialetsLogLevel";
inline constexpr const char* MMLogLevelKey = "MMLogLevel";
inline constexpr const char* MMBroadcastTypeKey = "MMBroadcastType";
inline constexpr const char* MedialetsTrackingServerURLKey = "MedialetsTrackingServerURL";
inline constexpr const char* MMTrackingServerURLKey = "MMTrackingServerURL";
inline constexpr const char* MedialetsUseTestServersKey = "MedialetsUseTestServers";
inline constexpr const char* MMUseTestServersKey = "MMUseTestServers";
inline constexpr const char* MMManualMediaDownloadKey = "MMManualMediaDownload";
inline constexpr const char* MedialetsDisableAdDataOverride = "MedialetsDisableAdDataOverride";
inline constexpr const char* MMDisableAdDataOverride = "MMDisableAdDataOverride";
inline constexpr const char* MedialetsShareGesturesWithApp = "MedialetsShareGesturesWithApp";

class MedialetsSettingsStore {
public:
    // The first layer holding the key answers; null when none does.
    static platform::Value objectForKey(std::string_view key);
    static bool keyExists(std::string_view key);
    static std::optional<std::string> stringForKey(std::string_view key);
    static bool boolForKey(std::string_view key);
    static float floatForKey(std::string_view key);

    // User defaults only, synchronised. A null value removes the key.
    static void setObjectForKey(const platform::Value& value, std::string_view key);
    static void setStringForKey(const std::optional<std::string>& value, std::string_view key);
    static void setBoolForKey(bool value, std::string_view key);
    static void setFloatForKey(float value, std::string_view key);
    static void removeObjectForKey(std::string_view key);
};
