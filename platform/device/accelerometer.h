// Accelerometer: the device's one motion sensor. It has a single delegate slot, held
// weakly, and an update interval (how often the delegate wants samples); each sample
// (x, y, z in g, with the clock's time) goes to whoever holds the slot at delivery, on
// the main run loop.
//
// Several objects take the slot in turn (an ad page, then its overlay), so the one that
// goes away gives it up only when it still holds it:
//
//   auto accelerometer = platform::Accelerometer::sharedAccelerometer();
//   accelerometer->setUpdateInterval(1.0 / 60);
//   accelerometer->setDelegate(page);                 // page: shared_ptr<AccelerometerDelegate>
//   ...
//   accelerometer->clearDelegateIfItIs(this);          // in the page's destructor
//
// There is no sensor here: deliverAcceleration() is the driver (a test or the host
// shaking the phone); the sample reaches the delegate on a later pass of the main loop.
//
// One per launch (a platform::Singletons member). Main thread only.
#pragma once

#include <memory>

namespace platform {

class Accelerometer;

struct Acceleration {
    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0;  // clock seconds since 1970
};

class AccelerometerDelegate {
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void accelerometerDidAccelerate(Accelerometer& accelerometer, const Acceleration& acceleration) {}
};

class Accelerometer : public std::enable_shared_from_this<Accelerometer> {
public:
    static std::shared_ptr<Accelerometer> sharedAccelerometer();

    std::shared_ptr<AccelerometerDelegate> delegate() const { return delegate_.lock(); }
    // Null empties the slot.
    void setDelegate(const std::shared_ptr<AccelerometerDelegate>& delegate);
    // Whether `candidate` holds the slot (usable from the candidate's own destructor).
    bool isDelegate(const AccelerometerDelegate* candidate) const { return candidate && candidate == identity_; }
    // Empties the slot when `candidate` holds it; leaves another holder alone.
    void clearDelegateIfItIs(const AccelerometerDelegate* candidate);

    // Seconds between samples the delegate wants (0.1 until set).
    double updateInterval() const { return updateInterval_; }
    void setUpdateInterval(double seconds) { updateInterval_ = seconds; }

    // Driver: the device moves; the delegate of the moment hears it on the main loop.
    void deliverAcceleration(double x, double y, double z);

private:
    std::weak_ptr<AccelerometerDelegate> delegate_;
    const AccelerometerDelegate* identity_ = nullptr;
    double updateInterval_ = 0.1;
};

}  // namespace platform
