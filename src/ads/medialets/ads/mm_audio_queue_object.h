// MMAudioQueueObject: what an ad's sound player holds of the platform's audio services: the
// output queue, the open file and its format, the levels of the queue's meter and the
// position of the next packet to read. MMAudioPlayer (mm_audio_player.h) adds the buffers
// and the controls; the running state of the queue reaches the notification delegate.
//
// Main thread only: the queue and its listener call back on the main run loop.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/device/audio_file.h"
#include "platform/device/audio_queue.h"
#include "platform/foundation/url.h"

class MMAudioQueueObject;

class MMAudioQueueObjectDelegate {
public:
    virtual ~MMAudioQueueObjectDelegate() = default;
    // The queue started or stopped running; `player` tells which.
    virtual void audioQueueStateChangeCallback(MMAudioQueueObject& player) = 0;
};

class MMAudioQueueObject : public std::enable_shared_from_this<MMAudioQueueObject> {
public:
    virtual ~MMAudioQueueObject();
    MMAudioQueueObject(const MMAudioQueueObject&) = delete;
    MMAudioQueueObject& operator=(const MMAudioQueueObject&) = delete;

    const std::shared_ptr<platform::AudioQueue>& queueObject() const { return queueObject_; }
    const std::shared_ptr<platform::AudioFile>& audioFileID() const { return audioFileID_; }
    const platform::URL& audioFileURL() const { return audioFileURL_; }
    platform::AudioStreamDescription audioFormat() const { return audioFormat_; }
    void setAudioFormat(const platform::AudioStreamDescription& format) { audioFormat_ = format; }
    const std::vector<platform::AudioQueueLevelMeterState>& audioLevels() const { return audioLevels_; }
    std::int64_t startingPacketNumber() const { return startingPacketNumber_; }
    void setStartingPacketNumber(std::int64_t packet) { startingPacketNumber_ = packet; }
    std::shared_ptr<MMAudioQueueObjectDelegate> notificationDelegate() const { return notificationDelegate_.lock(); }
    void setNotificationDelegate(std::weak_ptr<MMAudioQueueObjectDelegate> delegate) {
        notificationDelegate_ = std::move(delegate);
    }

    void incrementStartingPacketNumberBy(std::uint32_t packets) { startingPacketNumber_ += packets; }
    // The queue's IsRunning property; false when there is no queue to ask.
    bool isRunning() const;
    // One level pair per channel, and the queue's meter on.
    void enableLevelMetering();
    // The first channel's average and peak power (dB) as the meter reads them now.
    void getAudioLevelsPeakLevels(float* levels, float* peakLevels);

protected:
    explicit MMAudioQueueObject(platform::URL url) : audioFileURL_(std::move(url)) {}

    std::shared_ptr<platform::AudioQueue> queueObject_;
    std::shared_ptr<platform::AudioFile> audioFileID_;
    platform::URL audioFileURL_;
    platform::AudioStreamDescription audioFormat_;
    std::vector<platform::AudioQueueLevelMeterState> audioLevels_;
    std::int64_t startingPacketNumber_ = 0;
    std::weak_ptr<MMAudioQueueObjectDelegate> notificationDelegate_;
};
