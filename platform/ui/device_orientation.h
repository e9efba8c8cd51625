// Device and interface orientation. The device's physical orientation (1-6) is set by a
// driver (a test or the host turning the phone); it posts
// "UIDeviceOrientationDidChangeNotification" while orientation notifications are being
// generated, and turns the key window's screens when they allow the new orientation
// (Application::rotateInterface).
//
//   platform::beginGeneratingDeviceOrientationNotifications();
//   platform::setDeviceOrientation(platform::DeviceOrientation::LandscapeLeft);  // driver
//   auto o = platform::deviceOrientation();
//
// Main thread only.
#pragma once

#include <optional>

namespace platform {

enum class DeviceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, FaceUp = 5, FaceDown = 6 };
// The interface turns against the device: device landscape left is interface landscape right.
enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };

inline constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

DeviceOrientation deviceOrientation();
void beginGeneratingDeviceOrientationNotifications();
void endGeneratingDeviceOrientationNotifications();
bool isGeneratingDeviceOrientationNotifications();

// The driver: the phone now lies this way.
void setDeviceOrientation(DeviceOrientation orientation);

// The interface orientation a device orientation asks for (none for face up/down, unknown).
std::optional<InterfaceOrientation> interfaceOrientationFor(DeviceOrientation orientation);
inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

}  // namespace platform
