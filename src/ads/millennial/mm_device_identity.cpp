/*
 * Builds the device identity from the current device inside the singleton registry, so every
 * caller shares one instance.
 */
#include "src/ads/millennial/mm_device_identity.h"

#include "platform/device/device.h"
#include "platform/foundation/format.h"
#include "platform/foundation/singletons.h"

std::shared_ptr<const MMDeviceIdentity> MMDeviceIdentity::current() {
    return platform::Singletons::instance<MMDeviceIdentity>([] {
        auto device = platform::Device::currentDevice();
        auto identity = std::make_shared<MMDeviceIdentity>();
        identity->deviceId = device->uniqueIdentifier();
        identity->model = device->model();
        identity->systemVersion = device->systemVersion();
        // With model "M" and system version "V" this gives the user agent "M V".
        identity->userAgent = platform::format("%@ %@", identity->model, identity->systemVersion);
        return identity;
    });
}
