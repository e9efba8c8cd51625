/*
 * Runs an output audio queue that plays nothing but keeps time. Each enqueued buffer occupies the
 * queue for its frames over the sample rate, timed by a one-shot timer. When the timer fires, the
 * callback gets the buffer back and the next buffer starts. The running, paused, stopping and
 * disposed flags decide whether that chain continues, and pause saves the current buffer's time
 * left in remaining_. With metering on, the RMS and peak decibels per channel come from the buffer
 * now playing.
 */
#include "platform/device/audio_queue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/timer.h"

namespace platform {

namespace {

// One sample of linear PCM as a value in [-1, 1].
double sampleValue(const unsigned char* p, std::uint32_t bytes, std::uint32_t flags) {
    const bool bigEndian = flags & kAudioFormatFlagBigEndian;
    std::uint32_t raw = 0;
    // Bytes are put together most significant first, read from the front for big-endian and from
    // the back for little-endian: little-endian 0x34 0x12 gives 0x1234.
    for (std::uint32_t i = 0; i < bytes; ++i) {
        std::uint32_t byte = p[bigEndian ? i : bytes - 1 - i];
        raw = raw << 8 | byte;
    }
    if (flags & kAudioFormatFlagFloat) {
        // Only 32-bit floats are decoded, by reusing the assembled bits; NaN and infinity read as
        // 0.
        if (bytes != 4) return 0;
        float f;
        std::memcpy(&f, &raw, sizeof f);
        return std::isfinite(f) ? std::clamp(double(f), -1.0, 1.0) : 0;
    }
    const double scale = std::ldexp(1.0, int(bytes * 8 - 1));
    // Unsigned samples are offset by half the range: 8-bit 0x80 reads 0 and 0x00 reads -1.
    if (!(flags & kAudioFormatFlagSignedInteger)) return (double(raw) - scale) / scale;
    std::int64_t value = raw;
    // Sign extension subtracts 2^bits when the top bit is set, so 16-bit 0xFFFF becomes -1, which
    // is -1/32768 after scaling.
    if (raw & (std::uint32_t(1) << (bytes * 8 - 1))) value -= std::int64_t(1) << (bytes * 8);
    return double(value) / scale;
}

float decibels(double amplitude) {
    // Zero, a negative value and anything quieter than the silence level all read as silence; full
    // scale 1.0 gives 0 dB.
    if (amplitude <= 0) return kAudioLevelSilence;
    return std::max(kAudioLevelSilence, float(20 * std::log10(amplitude)));
}

}  // namespace

std::shared_ptr<AudioQueue> AudioQueue::newOutput(const AudioStreamDescription& format, OutputCallback callback,
                                                  int* status) {
    // The rate must be positive, which also rejects NaN, and the format needs a frame size or a
    // frame count per packet, or durationOf could not count frames.
    if (!(format.sampleRate > 0) || (format.bytesPerFrame == 0 && format.framesPerPacket == 0)) {
        if (status) *status = kAudioQueueFormatStatus;
        return nullptr;
    }
    if (status) *status = kAudioQueueNoErr;
    // The queue is owned by a shared_ptr from the start, because its timer and listener posts take
    // weak_from_this.
    return std::shared_ptr<AudioQueue>(new AudioQueue(format, std::move(callback)));
}

AudioQueue::AudioQueue(const AudioStreamDescription& format, OutputCallback callback)
    : format_(format), callback_(std::move(callback)) {}

AudioQueue::~AudioQueue() {
    if (timer_) timer_->invalidate();
}

AudioQueueBuffer* AudioQueue::allocateBuffer(std::uint32_t byteCapacity, std::uint32_t packetDescriptionCapacity) {
    if (disposed_) return nullptr;
    auto buffer = std::make_unique<AudioQueueBuffer>();
    buffer->audioDataBytesCapacity = byteCapacity;
    buffer->audioData.assign(byteCapacity, '\0');
    buffer->packetDescriptionCapacity = packetDescriptionCapacity;
    buffer->packetDescriptions.resize(packetDescriptionCapacity);
    // The queue owns every buffer; callers keep raw pointers, which stay valid until dispose
    // clears the buffers.
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

int AudioQueue::enqueueBuffer(AudioQueueBuffer& buffer) {
    if (disposed_) return kAudioQueueDisposedStatus;
    // Only buffers this queue allocated are taken, and their filled sizes must fit their
    // capacities.
    bool ours = std::any_of(buffers_.begin(), buffers_.end(), [&](const auto& b) { return b.get() == &buffer; });
    if (!ours || buffer.audioDataByteSize > buffer.audioDataBytesCapacity ||
        buffer.packetDescriptionCount > buffer.packetDescriptionCapacity)
        return kAudioQueueInvalidBufferStatus;
    enqueued_.push_back(&buffer);
    // An idle, running queue starts the buffer at once; otherwise the buffer waits behind the ones
    // already queued.
    if (running_ && !paused_ && !timer_) playNext();
    return kAudioQueueNoErr;
}

int AudioQueue::start() {
    if (disposed_) return kAudioQueueDisposedStatus;
    paused_ = false;
    setRunning(true);
    if (!timer_) playNext();
    return kAudioQueueNoErr;
}

int AudioQueue::pause() {
    if (disposed_) return kAudioQueueDisposedStatus;
    if (!running_ || paused_) return kAudioQueueNoErr;
    paused_ = true;
    if (timer_) {
        // The time left on the current buffer is saved, so start resumes that buffer instead of
        // replaying it whole.
        remaining_ = std::max(0.0, timer_->fireDate() - Clock::now());
        timer_->invalidate();
        timer_.reset();
    }
    return kAudioQueueNoErr;
}

int AudioQueue::stop(bool immediately) {
    if (disposed_) return kAudioQueueDisposedStatus;
    // Queued audio still plays, even when the queue starts only after this call.
    if (!immediately && !enqueued_.empty()) {
        // The queue plays out its buffers, and bufferPlayed calls stop(true) after the last one.
        stopping_ = true;
        return kAudioQueueNoErr;
    }
    if (timer_) timer_->invalidate();
    timer_.reset();
    enqueued_.clear();
    stopping_ = paused_ = false;
    remaining_ = -1;
    measure(nullptr);
    setRunning(false);
    return kAudioQueueNoErr;
}

void AudioQueue::dispose() {
    if (disposed_) return;
    if (timer_) timer_->invalidate();
    timer_.reset();
    enqueued_.clear();
    running_ = false;
    disposed_ = true;
    buffers_.clear();
    // Dropping the callback and the listener releases whatever they captured; a pending post finds
    // the disposed flag.
    callback_ = nullptr;
    runningListener_ = nullptr;
}

int AudioQueue::setVolume(float volume) {
    if (disposed_) return kAudioQueueDisposedStatus;
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    return kAudioQueueNoErr;
}

int AudioQueue::setLevelMeteringEnabled(bool enabled) {
    if (disposed_) return kAudioQueueDisposedStatus;
    metering_ = enabled;
    levels_.assign(enabled ? format_.channelsPerFrame : 0, {kAudioLevelSilence, kAudioLevelSilence});
    if (enabled && timer_ && !enqueued_.empty()) measure(enqueued_.front());
    return kAudioQueueNoErr;
}

int AudioQueue::currentLevels(std::vector<AudioQueueLevelMeterState>* levels) const {
    if (disposed_) return kAudioQueueDisposedStatus;
    if (!metering_) return kAudioQueueMeteringOffStatus;
    if (levels) *levels = levels_;
    return kAudioQueueNoErr;
}

double AudioQueue::durationOf(const AudioQueueBuffer& buffer) const {
    double frames = 0;
    // With a frame size, 4096 bytes at 4 bytes a frame is 1024 frames, about 0.023 s at 44100 Hz.
    // Otherwise frames come from fixed-size packets, or from each packet description, where a zero
    // count falls back to framesPerPacket.
    if (format_.bytesPerFrame)
        frames = double(buffer.audioDataByteSize / format_.bytesPerFrame);
    else if (format_.bytesPerPacket)
        frames = double(buffer.audioDataByteSize / format_.bytesPerPacket) * format_.framesPerPacket;
    else
        for (std::uint32_t i = 0; i < buffer.packetDescriptionCount; ++i) {
            std::uint32_t variable = buffer.packetDescriptions[i].variableFramesInPacket;
            frames += variable ? variable : format_.framesPerPacket;
        }
    return frames / format_.sampleRate;
}

void AudioQueue::playNext() {
    if (enqueued_.empty()) {
        measure(nullptr);
        return;
    }
    double seconds = remaining_ >= 0 ? remaining_ : durationOf(*enqueued_.front());
    remaining_ = -1;
    measure(enqueued_.front());
    std::weak_ptr<AudioQueue> weak = weak_from_this();
    timer_ = Timer::scheduled(
        seconds, false,
        [weak](Timer&) {
            if (auto self = weak.lock()) self->bufferPlayed();
        },
        kCommonModes);
}

void AudioQueue::bufferPlayed() {
    auto keepAlive = shared_from_this();  // the callback may let the owner drop the queue
    timer_.reset();
    if (enqueued_.empty()) return;
    AudioQueueBuffer* played = enqueued_.front();
    enqueued_.erase(enqueued_.begin());
    // The buffer leaves the queue before the callback, so the callback can enqueue it again; the
    // callback may also pause, stop or dispose the queue, which the next check respects.
    if (callback_) callback_(*this, *played);
    // A set timer means the callback's own enqueue has already started the next buffer.
    if (disposed_ || !running_ || paused_ || timer_) return;
    if (!enqueued_.empty())
        playNext();
    else if (stopping_)
        stop(true);
    else
        measure(nullptr);  // starved: silence until something is enqueued
}

void AudioQueue::setRunning(bool running) {
    if (running_ == running) return;
    running_ = running;
    // Told after the call that changed the state has returned, as a property listener is.
    RunLoop::current().post([weak = weak_from_this()] {
        auto self = weak.lock();
        // The post holds only a weak reference, so a queue freed or disposed before the loop runs
        // tells no one.
        if (self && !self->disposed_ && self->runningListener_) self->runningListener_(*self);
    });
}

void AudioQueue::measure(const AudioQueueBuffer* buffer) {
    if (!metering_) return;
    // Levels are reset to silence first, so every early return below reports silence.
    std::fill(levels_.begin(), levels_.end(), AudioQueueLevelMeterState{kAudioLevelSilence, kAudioLevelSilence});
    const std::uint32_t channels = format_.channelsPerFrame;
    const std::uint32_t frameBytes = format_.bytesPerFrame;
    // Only linear PCM is measured, with whole-byte samples of up to 32 bits, all the same size and
    // filling the frame; stereo 16-bit needs 4-byte frames.
    if (!buffer || format_.formatID != kAudioFormatLinearPCM || !channels || !frameBytes ||
        frameBytes % channels || format_.bitsPerChannel == 0 || format_.bitsPerChannel > 32 ||
        format_.bitsPerChannel % 8 || frameBytes / channels != format_.bitsPerChannel / 8)
        return;
    const std::uint32_t sampleBytes = frameBytes / channels;
    const std::uint32_t frames = buffer->audioDataByteSize / frameBytes;
    if (!frames) return;
    const auto* data = reinterpret_cast<const unsigned char*>(buffer->audioData.data());
    for (std::uint32_t c = 0; c < channels; ++c) {
        double sumOfSquares = 0, peak = 0;
        for (std::uint32_t f = 0; f < frames; ++f) {
            double v = std::fabs(sampleValue(data + f * frameBytes + c * sampleBytes, sampleBytes, format_.formatFlags));
            sumOfSquares += v * v;
            peak = std::max(peak, v);
        }
        // A constant 0.5 gives about -6 dB for both the RMS and the peak.
        levels_[c] = {decibels(std::sqrt(sumOfSquares / frames)), decibels(peak)};
    }
}

}  // namespace platform
