/*
 * Checks an output AudioQueue against the manual clock. Enqueued buffers play only after start, at
 * the format's byte rate, and each comes back through the output callback once its bytes have
 * played. Pause keeps the rest of a buffer, and stop either drains what is queued or drops it. The
 * running listener hears each change on a later run-loop turn. Metering reads the samples of the
 * playing buffer, and foreign or overfull buffers, an empty format and an out-of-range volume are
 * refused or clamped.
 */
#include "platform/device/audio_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "tests/support/temp_home.h"
#include "tests/support/wav_fixture.h"

namespace {

using platform::AudioQueue;
using platform::AudioQueueBuffer;

// 8000 Hz, 16-bit mono: 1600 bytes play for 0.1 s.
platform::AudioStreamDescription monoFormat() {
    platform::AudioStreamDescription format;
    format.sampleRate = 8000;
    format.formatID = platform::kAudioFormatLinearPCM;
    format.formatFlags = platform::kAudioFormatFlagSignedInteger | platform::kAudioFormatFlagPacked;
    format.bytesPerPacket = format.bytesPerFrame = 2;
    format.framesPerPacket = format.channelsPerFrame = 1;
    format.bitsPerChannel = 16;
    return format;
}

class AudioQueueTest : public platform::testing::TempHomeTest {
protected:
    void SetUp() override {
        // The output callback records each buffer handed back, by address, so the tests can
        // compare the order.
        queue = AudioQueue::newOutput(monoFormat(), [this](AudioQueue&, AudioQueueBuffer& b) { returned.push_back(&b); });
        ASSERT_TRUE(queue);
        queue->setIsRunningListener([this](AudioQueue& q) { runningSeen.push_back(q.isRunning()); });
    }

    // A buffer of `seconds` of a square wave of ±amplitude, enqueued.
    AudioQueueBuffer* enqueue(double seconds, std::int16_t amplitude = 0) {
        // Drops the 44-byte WAVE header and keeps only the samples.
        std::string samples = testsupport::wavBytes(seconds, 8000, amplitude).substr(44);
        // The capacity is exactly the sample bytes; enqueueBuffer refuses a byte size above
        // capacity.
        AudioQueueBuffer* buffer = queue->allocateBuffer(std::uint32_t(samples.size()));
        std::memcpy(buffer->audioData.data(), samples.data(), samples.size());
        buffer->audioDataByteSize = std::uint32_t(samples.size());
        EXPECT_EQ(queue->enqueueBuffer(*buffer), platform::kAudioQueueNoErr);
        return buffer;
    }

    // Runs the current loop for no time, so notifications posted by earlier calls are delivered.
    void settle() { platform::RunLoop::current().runFor(0); }

    platform::testing::ManualClock clock;
    std::shared_ptr<AudioQueue> queue;
    std::vector<AudioQueueBuffer*> returned;
    std::vector<bool> runningSeen;
};

TEST_F(AudioQueueTest, EachBufferComesBackWhenItsBytesHavePlayedAtTheByteRate) {
    AudioQueueBuffer* first = enqueue(0.1);
    AudioQueueBuffer* second = enqueue(0.25);
    clock.advance(1);
    EXPECT_TRUE(returned.empty()) << "nothing plays before start";
    ASSERT_EQ(queue->start(), platform::kAudioQueueNoErr);
    EXPECT_TRUE(queue->isRunning());
    // The first buffer holds 0.1 s: it is still playing at 0.099 and back at 0.101.
    clock.advance(0.099);
    EXPECT_TRUE(returned.empty());
    clock.advance(0.002);
    ASSERT_EQ(returned, std::vector<AudioQueueBuffer*>{first});
    // The second buffer holds 0.25 s starting at 0.1, so it ends at 0.35: not back at 0.349 of
    // clock after start, back at 0.351.
    clock.advance(0.248);
    EXPECT_EQ(returned.size(), 1u);
    clock.advance(0.002);
    EXPECT_EQ(returned, (std::vector<AudioQueueBuffer*>{first, second}));
    EXPECT_TRUE(queue->isRunning()) << "a starved queue keeps running";
    EXPECT_EQ(runningSeen, std::vector<bool>{true});
}

TEST_F(AudioQueueTest, PauseHoldsTheRestOfThePlayingBuffer) {
    enqueue(0.1);
    queue->start();
    clock.advance(0.04);
    queue->pause();
    clock.advance(5);
    EXPECT_TRUE(returned.empty());
    EXPECT_TRUE(queue->isRunning());
    queue->start();
    // 0.06 s were left at pause: not done at 0.059, done at 0.061.
    clock.advance(0.059);
    EXPECT_TRUE(returned.empty());
    clock.advance(0.002);
    EXPECT_EQ(returned.size(), 1u);
}

TEST_F(AudioQueueTest, StoppingAfterTheQueuedAudioAgainstStoppingAtOnce) {
    for (bool immediately : {false, true}) {
        SCOPED_TRACE(immediately ? "at once" : "after draining");
        // The same queue serves both passes, so the records are cleared first.
        returned.clear();
        runningSeen.clear();
        enqueue(0.1);
        enqueue(0.1);
        queue->start();
        settle();
        // Draining keeps the queue running until both buffers return; stopping at once ends
        // running now, and neither buffer comes back.
        queue->stop(immediately);
        EXPECT_EQ(queue->isRunning(), !immediately);
        clock.advance(0.101);
        EXPECT_EQ(returned.size(), immediately ? 0u : 1u);
        clock.advance(0.1);
        EXPECT_EQ(returned.size(), immediately ? 0u : 2u) << "dropped buffers never come back";
        EXPECT_FALSE(queue->isRunning());
        EXPECT_EQ(runningSeen, (std::vector<bool>{true, false})) << "the listener hears each change once";
    }
}

TEST_F(AudioQueueTest, TheRunningListenerIsToldAfterTheCallThatChangedIt) {
    queue->start();
    EXPECT_TRUE(runningSeen.empty());
    settle();
    EXPECT_EQ(runningSeen, std::vector<bool>{true});
    queue->dispose();
    settle();
    EXPECT_FALSE(queue->isRunning());
    EXPECT_EQ(runningSeen, std::vector<bool>{true}) << "disposal tells nobody";
    EXPECT_EQ(queue->start(), platform::kAudioQueueDisposedStatus);
}

TEST_F(AudioQueueTest, LevelsAreMeasuredFromTheSamplesOfThePlayingBuffer) {
    std::vector<platform::AudioQueueLevelMeterState> levels;
    EXPECT_EQ(queue->currentLevels(&levels), platform::kAudioQueueMeteringOffStatus);
    ASSERT_EQ(queue->setLevelMeteringEnabled(true), platform::kAudioQueueNoErr);
    enqueue(0.1, 16384);  // half of full scale
    enqueue(0.1, 0);
    queue->start();
    ASSERT_EQ(queue->currentLevels(&levels), platform::kAudioQueueNoErr);
    ASSERT_EQ(levels.size(), 1u);
    // A square wave at 16384 of 32768 is 0.5 of full scale, about -6.02 dB, and with a constant
    // magnitude the average and the peak agree.
    const float halfScale = float(20 * std::log10(0.5));
    EXPECT_NEAR(levels[0].averagePower, halfScale, 0.01);
    EXPECT_NEAR(levels[0].peakPower, halfScale, 0.01);
    // After 0.101 s the zero-amplitude buffer plays, which measures as silence.
    clock.advance(0.101);
    queue->currentLevels(&levels);
    EXPECT_EQ(levels[0].averagePower, platform::kAudioLevelSilence);
    EXPECT_EQ(levels[0].peakPower, platform::kAudioLevelSilence);
}

TEST_F(AudioQueueTest, BuffersOfAnotherQueueOrTooFullAreRefused) {
    auto other = AudioQueue::newOutput(monoFormat(), nullptr);
    AudioQueueBuffer* foreign = other->allocateBuffer(16);
    EXPECT_EQ(queue->enqueueBuffer(*foreign), platform::kAudioQueueInvalidBufferStatus);
    AudioQueueBuffer* overfull = queue->allocateBuffer(16);
    // 17 bytes are claimed in a 16-byte buffer.
    overfull->audioDataByteSize = 17;
    EXPECT_EQ(queue->enqueueBuffer(*overfull), platform::kAudioQueueInvalidBufferStatus);
    EXPECT_FALSE(AudioQueue::newOutput(platform::AudioStreamDescription{}, nullptr));
    // 1.5 is accepted but kept at 1.0.
    EXPECT_EQ(queue->setVolume(1.5f), platform::kAudioQueueNoErr);
    EXPECT_EQ(queue->volume(), 1.0f);
}

}  // namespace
