/*
 * Hands out the one Battery kept by Singletons, made on first request.
 */
#include "platform/device/battery.h"

#include "platform/foundation/singletons.h"

namespace platform {

std::shared_ptr<Battery> Battery::sharedBattery() {
    return Singletons::instance<Battery>([] { return std::make_shared<Battery>(); });
}

}  // namespace platform
