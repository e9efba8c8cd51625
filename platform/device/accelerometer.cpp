/*
 * Keeps the shared accelerometer's one delegate slot and hands each driven sample to whoever holds
 * the slot when the main run loop runs the delivery. The slot pairs a weak pointer with a raw
 * identity pointer, so a holder can still be recognised and released from its own destructor.
 */
#include "platform/device/accelerometer.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singletons.h"

namespace platform {

std::shared_ptr<Accelerometer> Accelerometer::sharedAccelerometer() {
    return Singletons::instance<Accelerometer>([] { return std::make_shared<Accelerometer>(); });
}

void Accelerometer::setDelegate(const std::shared_ptr<AccelerometerDelegate>& delegate) {
    delegate_ = delegate;
    // The raw address is kept beside the weak pointer because, by the time a delegate's destructor
    // runs, its weak pointer has already expired and can no longer be compared.
    identity_ = delegate.get();
}

void Accelerometer::clearDelegateIfItIs(const AccelerometerDelegate* candidate) {
    if (!isDelegate(candidate)) return;
    delegate_.reset();
    identity_ = nullptr;
}

void Accelerometer::deliverAcceleration(double x, double y, double z) {
    Acceleration sample{x, y, z, Clock::now()};
    // The sample and its time are fixed now, but the delegate is looked up only when the post
    // runs; if the accelerometer is gone by then, the sample is dropped.
    RunLoop::main().post([weak = weak_from_this(), sample] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->accelerometerDidAccelerate(*self, sample);
    });
}

}  // namespace platform
