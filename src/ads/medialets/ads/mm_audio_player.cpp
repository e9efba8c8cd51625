/*
 * Streams an audio file through an output queue. A player is made only when the file opens and its
 * packets have a size bound, and the queue's callbacks hold it weakly. Play primes three buffers
 * with reads from the file, and each buffer the queue hands back is refilled from
 * startingPacketNumber onward. When a read yields no packet the file is marked done and, unless
 * audioPlayerShouldStopImmediately is set, the queue is stopped. Buffer sizes come from
 * bufferSizesFor: half a second of audio, clamped to 16 to 64 KiB.
 */
#include "src/ads/medialets/ads/mm_audio_player.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/pointer_cast.h"
#include "platform/foundation/strings.h"
#include "src/ads/medialets/analytics/medialets_logging.h"

namespace {

constexpr std::uint32_t kMaxBufferSize = 0x10000;  // 64 KiB
constexpr std::uint32_t kMinBufferSize = 0x4000;   // 16 KiB
constexpr double kBufferSeconds = 0.5;

}  // namespace

std::uint32_t MMAudioPlayer::fileTypeHintForExtension(const std::string& extension) {
    using platform::fourCharCode;
    // Extensions not listed fall back to the same hint as wav.
    static const std::pair<const char*, std::uint32_t> hints[] = {
        {"wav", fourCharCode("caff")},  {"mp3", fourCharCode("MPG3")}, {"m4a", fourCharCode("m4af")},
        {"mp4", fourCharCode("mp4f")},  {"aiff", fourCharCode("AIFF")}, {"3gp", fourCharCode("3gpp")},
        {"amr", fourCharCode("amrf")},
    };
    std::string lower = platform::lowercase(extension);
    for (const auto& [name, hint] : hints)
        if (lower == name) return hint;
    return fourCharCode("caff");
}

std::optional<MMAudioBufferSizes> MMAudioPlayer::bufferSizesFor(const platform::AudioStreamDescription& format,
                                                                std::uint32_t maxPacketSize, double seconds) {
    if (maxPacketSize == 0) return std::nullopt;
    // Packets per second times the largest packet gives a byte rate. For example, 44100 Hz at 1152
    // frames per packet with 1044-byte packets for 0.5 s gives 19982 bytes, read as 19 packets.
    // Without a frames-per-packet count, the size starts at 64 KiB, or at the packet bound if that
    // is larger.
    double size = format.framesPerPacket
                      ? std::trunc(double(maxPacketSize) * (format.sampleRate / format.framesPerPacket) * seconds)
                      : double(std::max(kMaxBufferSize, maxPacketSize));
    // Capped at 64 KiB unless a single packet is larger, and raised to 16 KiB if below. For
    // example, 44100 Hz PCM with 4-byte packets asks for 88200 bytes, gets 65536, and reads 16384
    // packets.
    if (size > kMaxBufferSize && size > maxPacketSize)
        size = kMaxBufferSize;
    else if (size < kMinBufferSize)
        size = kMinBufferSize;
    MMAudioBufferSizes sizes;
    sizes.bufferByteSize = std::uint32_t(size);
    sizes.numPacketsToRead = sizes.bufferByteSize / maxPacketSize;
    return sizes;
}

std::shared_ptr<MMAudioPlayer> MMAudioPlayer::initWithURL(const platform::URL& url) {
    // Made with new because the constructor is private, and owned before setup so that
    // weak_from_this has an owner for the queue callbacks.
    std::shared_ptr<MMAudioPlayer> player(new MMAudioPlayer(url));
    if (player->openPlaybackFile(url) != 0) return nullptr;
    return player->finishInit() ? player : nullptr;
}

std::shared_ptr<MMAudioPlayer> MMAudioPlayer::initWithURL(const platform::URL& url,
                                                          std::shared_ptr<platform::AudioFile> file) {
    if (!file) return nullptr;
    std::shared_ptr<MMAudioPlayer> player(new MMAudioPlayer(url));
    player->audioFileID_ = std::move(file);
    player->audioFormat_ = player->audioFileID_->dataFormat();
    return player->finishInit() ? player : nullptr;
}

bool MMAudioPlayer::finishInit() {
    // The buffers are sized by the largest packet and filled a whole number of packets at a
    // time; without a bound there is nothing to size them by.
    if (audioFileID_->packetSizeUpperBound() == 0) {
        MedialetsLogging::logDebug("MMAudioPlayer: no packet size bound in %@, not playing it",
                                   audioFileURL_.absoluteString());
        return false;
    }
    setupPlaybackAudioQueueObject();
    if (!queueObject_) {
        MedialetsLogging::logDebug("MMAudioPlayer: no audio queue for the format of %@", audioFileURL_.absoluteString());
        return false;
    }
    donePlayingFile_ = false;
    audioPlayerShouldStopImmediately_ = false;
    return true;
}

MMAudioPlayer::~MMAudioPlayer() {
    if (queueObject_) queueObject_->dispose();
}

int MMAudioPlayer::openPlaybackFile(const platform::URL& url) {
    const std::uint32_t hint = fileTypeHintForExtension(url.pathExtension());
    int status = 0;
    // Only file URLs are opened. A non-file URL, or a failed open that reports 0, yields the
    // not-found status, so a failure is never returned as 0.
    audioFileID_ = url.isFileURL() ? platform::AudioFile::open(url.path(), hint, &status) : nullptr;
    if (!audioFileID_) {
        if (status == 0) status = platform::kAudioFileNotFoundStatus;
        MedialetsLogging::logDebug("AudioFileOpenURL returned %d when opening %@ with type: %@", status,
                                   url.absoluteString(), platform::fourCharText(hint));
        return status;
    }
    audioFormat_ = audioFileID_->dataFormat();
    return 0;
}

void MMAudioPlayer::setupPlaybackAudioQueueObject() {
    // Callbacks capture a weak handle, so the queue does not keep the player alive, and a callback
    // after the player is gone does nothing.
    std::weak_ptr<MMAudioQueueObject> weak = weak_from_this();
    queueObject_ = platform::AudioQueue::newOutput(audioFormat_, [weak](platform::AudioQueue&, platform::AudioQueueBuffer& b) {
        if (auto self = platform::pointerCast<MMAudioPlayer>(weak.lock())) self->playbackCallback(b);
    });
    if (!queueObject_) return;
    queueObject_->setVolume(gain_);
    enableLevelMetering();
    queueObject_->setIsRunningListener([weak](platform::AudioQueue&) {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->notificationDelegate()) delegate->audioQueueStateChangeCallback(*self);
    });
    copyMagicCookieToQueueFromFile();
}

void MMAudioPlayer::copyMagicCookieToQueueFromFile() {
    if (audioFileID_ && !audioFileID_->magicCookie().empty()) queueObject_->setMagicCookie(audioFileID_->magicCookie());
}

void MMAudioPlayer::calculateSizesFor(double seconds) {
    auto sizes = bufferSizesFor(audioFormat_, audioFileID_ ? audioFileID_->packetSizeUpperBound() : 0, seconds);
    if (!sizes) return;  // refused at initialisation
    bufferByteSize_ = sizes->bufferByteSize;
    numPacketsToRead_ = sizes->numPacketsToRead;
}

void MMAudioPlayer::setupAudioQueueBuffers() {
    calculateSizesFor(kBufferSeconds);
    // Constant-size formats need no packet descriptions; variable ones get one description per
    // packet read.
    const bool variablePackets = audioFormat_.bytesPerPacket == 0 || audioFormat_.framesPerPacket == 0;
    packetDescriptions_.assign(variablePackets ? numPacketsToRead_ : 0, platform::AudioPacketDescription{});
    for (auto& buffer : buffers_) {
        buffer = queueObject_->allocateBuffer(bufferByteSize_, std::uint32_t(packetDescriptions_.size()));
        // Priming stops at a failed allocation or when the file ends, leaving the remaining
        // buffers null or unfilled.
        if (!buffer) break;
        playbackCallback(*buffer);
        if (donePlayingFile_) break;
    }
}

void MMAudioPlayer::playbackCallback(platform::AudioQueueBuffer& buffer) {
    if (donePlayingFile_) return;
    std::uint32_t bytes = 0;
    std::uint32_t packets = 0;
    if (audioFileID_)  // closed by stop
        packets = audioFileID_->readPackets(startingPacketNumber_, numPacketsToRead_, buffer.audioData.data(),
                                            buffer.audioDataBytesCapacity,
                                            packetDescriptions_.empty() ? nullptr : packetDescriptions_.data(), &bytes);
    if (packets > 0) {
        buffer.audioDataByteSize = bytes;
        buffer.packetDescriptionCount = 0;
        // Descriptions are copied only for variable-packet formats; otherwise the count stays 0.
        if (!packetDescriptions_.empty()) {
            std::copy_n(packetDescriptions_.begin(), packets, buffer.packetDescriptions.begin());
            buffer.packetDescriptionCount = packets;
        }
        queueObject_->enqueueBuffer(buffer);
        incrementStartingPacketNumberBy(packets);
    } else {
        // A read of no packets, including one after stop closed the file, ends playback. With
        // audioPlayerShouldStopImmediately set, the queue is not stopped here.
        donePlayingFile_ = true;
        if (!audioPlayerShouldStopImmediately_) stop();
    }
}

void MMAudioPlayer::play() {
    setupAudioQueueBuffers();
    // A file without a packet has already stopped: started, the queue would run on silently.
    if (donePlayingFile_ && queueObject_->enqueuedBufferCount() == 0) return;
    queueObject_->start();
}

// Restarts the queue without priming buffers or moving the read position.
void MMAudioPlayer::resume() { queueObject_->start(); }

void MMAudioPlayer::pause() { queueObject_->pause(); }

void MMAudioPlayer::stop() {
    // Dropping the file first makes later callbacks read nothing and so end playback.
    audioFileID_.reset();
    queueObject_->stop(audioPlayerShouldStopImmediately_);
}
