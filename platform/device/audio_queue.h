// AudioQueue: the platform's output audio queue. The owner fills buffers and enqueues
// them; the queue plays them in order and hands each back to the owner's callback when it
// has played, for refilling. Headless, nothing is heard: a buffer "plays" for its bytes
// divided by the format's byte rate on the platform clock, so a test on the manual clock
// sees buffers come back exactly on time.
//
// The running state is a property with a listener (told on the queue's run loop, after
// the call that changed it returns). Level metering, when enabled, measures the buffer
// playing now: per channel the average (RMS) and peak power in decibels, computed from its
// linear PCM samples; silence and other formats read kAudioLevelSilence. The volume is kept
// and reported.
//
//   auto queue = platform::AudioQueue::newOutput(format, [](platform::AudioQueue& q, platform::AudioQueueBuffer& b) {
//       b.audioDataByteSize = fill(b.audioData.data(), b.audioDataBytesCapacity);
//       q.enqueueBuffer(b);
//   });
//   queue->start();
//   ...
//   queue->stop(false);   // after what is enqueued has played
//
// Made and used on one thread, whose run loop serves the callbacks (in the common modes).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/audio_file.h"

namespace platform {

class Timer;

struct AudioQueueBuffer {
    std::uint32_t audioDataBytesCapacity = 0;
    std::string audioData;  // audioDataBytesCapacity bytes
    std::uint32_t audioDataByteSize = 0;
    std::uint32_t packetDescriptionCapacity = 0;
    std::vector<AudioPacketDescription> packetDescriptions;  // packetDescriptionCapacity entries
    std::uint32_t packetDescriptionCount = 0;
};

// One channel's levels, in decibels (0 is full scale).
struct AudioQueueLevelMeterState {
    float averagePower = 0;
    float peakPower = 0;
};

inline constexpr float kAudioLevelSilence = -120.0f;

// Statuses of the queue's operations.
inline constexpr int kAudioQueueNoErr = 0;
inline constexpr int kAudioQueueFormatStatus = 1;        // no sample rate or byte rate
inline constexpr int kAudioQueueInvalidBufferStatus = 2;  // not this queue's, or bigger than its capacity
inline constexpr int kAudioQueueDisposedStatus = 3;
inline constexpr int kAudioQueueMeteringOffStatus = 4;

class AudioQueue : public std::enable_shared_from_this<AudioQueue> {
public:
    using OutputCallback = std::function<void(AudioQueue& queue, AudioQueueBuffer& buffer)>;
    using PropertyListener = std::function<void(AudioQueue& queue)>;

    // A queue playing `format` on the current thread's run loop; null (status set) for a
    // format without a sample rate or a byte rate.
    static std::shared_ptr<AudioQueue> newOutput(const AudioStreamDescription& format, OutputCallback callback,
                                                 int* status = nullptr);
    ~AudioQueue();
    AudioQueue(const AudioQueue&) = delete;
    AudioQueue& operator=(const AudioQueue&) = delete;

    const AudioStreamDescription& format() const { return format_; }

    // A buffer the queue owns until it is disposed of; null after disposal.
    AudioQueueBuffer* allocateBuffer(std::uint32_t byteCapacity, std::uint32_t packetDescriptionCapacity = 0);
    // Queues a filled buffer (its byte size and packet descriptions as set).
    int enqueueBuffer(AudioQueueBuffer& buffer);

    int start();
    int pause();
    // Immediately: the queued buffers are dropped and the queue stops now. Otherwise it stops
    // once the queued audio has played (at once when nothing is queued); a queue not yet
    // started, or paused, plays what is queued when it is started, then stops.
    int stop(bool immediately);
    // Stops at once, tells nobody and frees the buffers; the queue can no longer be used.
    void dispose();

    // The IsRunning property; false once disposed.
    bool isRunning() const { return running_ && !disposed_; }
    void setIsRunningListener(PropertyListener listener) { runningListener_ = std::move(listener); }

    float volume() const { return volume_; }
    int setVolume(float volume);

    int setLevelMeteringEnabled(bool enabled);
    bool levelMeteringEnabled() const { return metering_; }
    // The levels of every channel; a status when metering is off.
    int currentLevels(std::vector<AudioQueueLevelMeterState>* levels) const;

    void setMagicCookie(std::string cookie) { magicCookie_ = std::move(cookie); }
    const std::string& magicCookie() const { return magicCookie_; }

    std::size_t enqueuedBufferCount() const { return enqueued_.size(); }

private:
    AudioQueue(const AudioStreamDescription& format, OutputCallback callback);
    double durationOf(const AudioQueueBuffer& buffer) const;
    void playNext();
    void bufferPlayed();
    void setRunning(bool running);
    void measure(const AudioQueueBuffer* buffer);

    AudioStreamDescription format_;
    OutputCallback callback_;
    PropertyListener runningListener_;
    std::vector<std::unique_ptr<AudioQueueBuffer>> buffers_;
    std::vector<AudioQueueBuffer*> enqueued_;  // the front one is playing while started
    bool running_ = false;
    bool paused_ = false;
    bool stopping_ = false;  // stop after the queued audio
    bool disposed_ = false;
    double remaining_ = -1;  // seconds left of the front buffer when paused; -1: none
    std::shared_ptr<Timer> timer_;
    float volume_ = 1;
    bool metering_ = false;
    std::vector<AudioQueueLevelMeterState> levels_;
    std::string magicCookie_;
};

}  // namespace platform
