// Whether the phone lies on its side, the question the screens' layouts ask: landscape
// frames for a device turned left or right, portrait ones for any other way it lies
// (upright, upside down, face up or down, unknown).
//
// Main thread only (it reads the device orientation).
#pragma once

#include "platform/ui/device_orientation.h"

inline bool deviceIsLandscape() {
    auto o = platform::deviceOrientation();
    return o == platform::DeviceOrientation::LandscapeLeft || o == platform::DeviceOrientation::LandscapeRight;
}
