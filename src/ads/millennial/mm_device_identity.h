// What the Millennial client tells the ad server about the device: its identifier and the
// user agent "<model> <system version>", read from platform::Device once per launch (the
// client keeps them for the life of the process) and shared by every ad view.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

struct MMDeviceIdentity {
    std::string deviceId;
    std::string model;
    std::string systemVersion;
    std::string userAgent;  // "%@ %@" of model and system version

    static std::shared_ptr<const MMDeviceIdentity> current();
};
