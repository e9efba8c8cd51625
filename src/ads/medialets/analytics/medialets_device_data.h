// MedialetsDeviceData: what the tracking library reports about the device (its identifier,
// model, system and machine name) and where its files go (the Library and Documents
// folders). MedialetsAnalyticsManager derives from it. Thread-safe.
#pragma once

#include <string>

class MedialetsDeviceData {
public:
    static std::string deviceID();
    static std::string deviceModel();
    static std::string deviceSystemName();
    static std::string deviceSystemVersion();
    // The kernel's machine name.
    static std::string deviceHardware();
    static std::string libraryDirectory();
    static std::string documentsDirectory();
};
