/*
 * Checks the shared accelerometer. A sample passed to deliverAcceleration is not handed on during
 * that call. It arrives on a later turn of the main run loop, at the delegate set at that point.
 * The delegate is held weakly and can be cleared only by itself. The update interval starts at 0.1
 * s and keeps whatever it is set to.
 */
#include "platform/device/accelerometer.h"

#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "tests/support/temp_home.h"

namespace platform {
namespace {

class SampleRecorder : public AccelerometerDelegate {
public:
    void accelerometerDidAccelerate(Accelerometer&, const Acceleration& a) override { samples.push_back(a); }
    std::vector<Acceleration> samples;
};

class AccelerometerTest : public testing::TempHomeTest {
protected:
    // One turn of the main loop with no time to wait: the predicate never holds, so only work
    // already queued, such as pending samples, runs before it returns.
    static void pass() { RunLoop::main().runUntil([] { return false; }, 0); }
    testing::ManualClock clock;
    std::shared_ptr<Accelerometer> accelerometer = Accelerometer::sharedAccelerometer();
};

TEST_F(AccelerometerTest, SamplesReachTheDelegateOfTheMomentOnTheMainLoop) {
    auto first = std::make_shared<SampleRecorder>();
    auto second = std::make_shared<SampleRecorder>();
    accelerometer->setDelegate(first);
    accelerometer->deliverAcceleration(0.1, -0.2, 0.98);
    EXPECT_TRUE(first->samples.empty());  // never inside the driver's call
    pass();
    accelerometer->setDelegate(second);
    accelerometer->deliverAcceleration(1, 2, 3);
    pass();
    ASSERT_EQ(first->samples.size(), 1u);
    EXPECT_DOUBLE_EQ(first->samples[0].y, -0.2);
    // The manual clock never moved, so the stamp taken at delivery equals now.
    EXPECT_DOUBLE_EQ(first->samples[0].timestamp, Clock::now());
    ASSERT_EQ(second->samples.size(), 1u);
    EXPECT_DOUBLE_EQ(second->samples[0].z, 3);
}

TEST_F(AccelerometerTest, OnlyTheHolderEmptiesTheSlotAndAGoneHolderHearsNothing) {
    auto holder = std::make_shared<SampleRecorder>();
    auto other = std::make_shared<SampleRecorder>();
    accelerometer->setDelegate(holder);
    // A pointer that is not the current delegate leaves the slot as it was.
    accelerometer->clearDelegateIfItIs(other.get());
    EXPECT_EQ(accelerometer->delegate(), holder);
    EXPECT_TRUE(accelerometer->isDelegate(holder.get()));
    accelerometer->clearDelegateIfItIs(holder.get());
    EXPECT_EQ(accelerometer->delegate(), nullptr);

    accelerometer->setDelegate(other);
    accelerometer->deliverAcceleration(1, 1, 1);
    other.reset();  // held weakly: the pending sample is dropped
    pass();
    EXPECT_EQ(accelerometer->delegate(), nullptr);
}

TEST_F(AccelerometerTest, TheUpdateIntervalIsKept) {
    EXPECT_DOUBLE_EQ(accelerometer->updateInterval(), 0.1);
    accelerometer->setUpdateInterval(1.0 / 60);
    EXPECT_DOUBLE_EQ(accelerometer->updateInterval(), 1.0 / 60);
}

}  // namespace
}  // namespace platform
