// Battery: the charge of the device's battery, from 0.0 (empty) to 1.0 (full), or -1.0
// when the device cannot tell. There is no battery here: setLevel() is the driver (a test
// or the host draining the phone); the level starts at full.
//
//   double charge = platform::Battery::sharedBattery()->level();
//
// One per launch (a platform::Singletons member). Main thread only.
#pragma once

#include <memory>

namespace platform {

class Battery {
public:
    static std::shared_ptr<Battery> sharedBattery();

    double level() const { return level_; }
    // Driver.
    void setLevel(double level) { level_ = level; }

private:
    double level_ = 1.0;
};

}  // namespace platform
