/*
 * Keeps the device orientation and a begin/end counter in one per-launch state object.
 * setDeviceOrientation stores a new orientation and posts the change notification only while the
 * counter is above zero. It then asks the application to rotate when the new orientation maps to
 * an interface orientation.
 */
#include "platform/ui/device_orientation.h"

#include <memory>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/singletons.h"
#include "platform/ui/application.h"

namespace platform {

namespace {

// Per launch, like the device object it stands for.
struct OrientationState {
    DeviceOrientation orientation = DeviceOrientation::Portrait;
    // Nesting count: each begin adds one and each end takes one away, so notifications stop only
    // after the last end.
    int generating = 0;
};

OrientationState& orientationState() {
    // The registry keeps it alive until a relaunch.
    return *Singletons::instance<OrientationState>([] { return std::make_shared<OrientationState>(); });
}

}  // namespace

DeviceOrientation deviceOrientation() { return orientationState().orientation; }

void beginGeneratingDeviceOrientationNotifications() { ++orientationState().generating; }

void endGeneratingDeviceOrientationNotifications() {
    // An end with no matching begin is ignored, so the count never drops below zero.
    if (orientationState().generating > 0) --orientationState().generating;
}

bool isGeneratingDeviceOrientationNotifications() { return orientationState().generating > 0; }

void setDeviceOrientation(DeviceOrientation o) {
    auto& s = orientationState();
    // The same orientation again causes no notification and no rotation.
    if (s.orientation == o) return;
    s.orientation = o;
    if (s.generating > 0) NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification);
    // Face up, face down and unknown map to no interface orientation, so the interface stays as it
    // was.
    if (auto io = interfaceOrientationFor(o)) Application::sharedApplication()->rotateInterface(*io);
}

std::optional<InterfaceOrientation> interfaceOrientationFor(DeviceOrientation o) {
    switch (o) {
        case DeviceOrientation::Portrait: return InterfaceOrientation::Portrait;
        case DeviceOrientation::PortraitUpsideDown: return InterfaceOrientation::PortraitUpsideDown;
        case DeviceOrientation::LandscapeLeft: return InterfaceOrientation::LandscapeRight;
        case DeviceOrientation::LandscapeRight: return InterfaceOrientation::LandscapeLeft;
        default: return std::nullopt;
    }
}

}  // namespace platform
