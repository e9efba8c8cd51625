// MedialetsIdentity: the identity values the tracking library sends to its servers: the
// application's identifier, version and server-issued token, the device's token, and
// whether the installation was upgraded from the first version of the library. Each is
// looked up in the user defaults and the Info.plist (never the environment) in the order
// given below, and each setter writes the user defaults (nullopt removes) and synchronises.
//
// MedialetsAnalyticsManager derives from it. Thread-safe.
#pragma once

#include <optional>
#include <string>

class MedialetsIdentity {
public:
    // User defaults "MedialetsAppID", "MMAppID", then Info.plist "MedialetsAppID", "MMAppID".
    std::optional<std::string> appID() const;
    // Writes "MMAppID".
    void setAppID(const std::optional<std::string>& appID);
    // Info.plist "CFBundleShortVersion", user defaults "MedialetsAppVersion", "MMAppVersion",
    // then Info.plist "CFBundleVersion".
    std::optional<std::string> appVersion() const;
    // Writes "MMAppVersion".
    void setAppVersion(const std::optional<std::string>& appVersion);
    // User defaults, then Info.plist, "MMAppToken".
    std::optional<std::string> appToken() const;
    void setAppToken(const std::optional<std::string>& appToken);
    // User defaults, then Info.plist, "MMDeviceToken".
    std::optional<std::string> deviceToken() const;
    void setDeviceToken(const std::optional<std::string>& deviceToken);
    // User defaults "MMV1Upgrade"; NO when absent.
    bool v1Upgrade() const;
    void setV1Upgrade(bool upgraded);

    // The token when it is non-empty, else the identifier.
    std::optional<std::string> appIdentifier() const;
    // The device token when it is non-empty, else the device's identifier.
    std::string deviceIdentifier() const;
    std::string systemVersion() const;
    // MD5 of the device identifier's UTF-8 bytes, 32 lower-case hex digits.
    std::string md5DeviceID() const;
};
