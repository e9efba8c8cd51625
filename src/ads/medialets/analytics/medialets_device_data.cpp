/*
 * Reports device facts and sandbox folders by asking the platform's current device or sandbox on
 * every call; nothing is cached, so each answer is whatever the platform gives at that moment.
 */
#include "src/ads/medialets/analytics/medialets_device_data.h"

#include "platform/device/device.h"
#include "platform/foundation/sandbox.h"

std::string MedialetsDeviceData::deviceID() { return platform::Device::currentDevice()->uniqueIdentifier(); }
std::string MedialetsDeviceData::deviceModel() { return platform::Device::currentDevice()->model(); }
std::string MedialetsDeviceData::deviceSystemName() { return platform::Device::currentDevice()->systemName(); }
std::string MedialetsDeviceData::deviceSystemVersion() { return platform::Device::currentDevice()->systemVersion(); }
std::string MedialetsDeviceData::deviceHardware() { return platform::Device::currentDevice()->machine(); }
std::string MedialetsDeviceData::libraryDirectory() { return platform::Sandbox::libraryDirectory(); }
std::string MedialetsDeviceData::documentsDirectory() { return platform::Sandbox::documentsDirectory(); }
