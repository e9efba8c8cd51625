// Device: the identity of the phone the application runs on: its unique identifier, model,
// system name and version, the kernel's machine name, locale and preferred languages.
//
// Everything but the machine name comes from platform::Settings, so a host or a test can
// play any device (tests run against several system versions). The identifier's default
// is a random 40-hex-digit id made on the first launch and kept in the device folder, so
// it stays the same across launches and survives wiping the application's home; the
// value "none" plays a device that gives no identifier (an empty one). The interface
// idiom is unanswered on systems before 3.2: an empty "user_interface_idiom" plays them.
//
//   auto device = platform::Device::currentDevice();
//   if (device->systemVersion() >= "3.0") ...
//
// Thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/settings.h"
#include "platform/ui/interface_idiom.h"

namespace platform {

inline constexpr Setting kDeviceIdentifierSetting{"device_identifier", ""};  // empty: the stored random id
inline constexpr Setting kDeviceModelSetting{"device_model", "iPhone"};
inline constexpr Setting kDeviceSystemNameSetting{"device_system_name", "iPhone OS"};
inline constexpr Setting kDeviceSystemVersionSetting{"device_system_version", "3.1.3"};
inline constexpr Setting kDeviceMachineSetting{"device_machine", ""};        // empty: uname's machine
inline constexpr Setting kDeviceNameSetting{"device_name", ""};              // empty: the kernel's host name
inline constexpr Setting kDeviceModelNumberSetting{"device_model_number", ""};  // empty: the firmware's product name

enum class UserInterfaceIdiom { Phone = 0, Pad = 1 };

class Device {
public:
    // One per launch (a Singletons member).
    static std::shared_ptr<Device> currentDevice();

    // Empty when the device gives none.
    std::string uniqueIdentifier() const;
    // The name the owner gave the device: the device_name setting, else the host name.
    std::string name() const;
    std::string model() const;
    // The hardware's model number: the device_model_number setting, else the product name
    // the firmware gives (DMI); empty when neither says.
    std::string modelNumber() const;
    std::string systemName() const;
    std::string systemVersion() const;
    // The kernel's machine name (uname), unless the device_machine setting names one.
    std::string machine() const;
    // The kernel's figures for the hardware: physical memory in bytes, and the processor's
    // highest clock rate in Hz (0 when the kernel does not say).
    std::uint64_t physicalMemory() const;
    std::uint64_t cpuFrequency() const;
    // The locale identifier ("en_US") and the time zone name, from kLocaleSetting and kTimeZoneSetting.
    std::string localeIdentifier() const;
    std::string timeZoneName() const;
    std::vector<std::string> preferredLanguages() const;
    // Which kind of device the interface is laid out for; nullopt when the system does not say.
    std::optional<UserInterfaceIdiom> userInterfaceIdiom() const;

    // The stored identifier's file in the device folder.
    static std::string identifierFilePath();

private:
    mutable std::mutex mutex_;
    mutable std::string storedIdentifier_;  // read or made on first use
};

}  // namespace platform
