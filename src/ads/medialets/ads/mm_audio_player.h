// MMAudioPlayer: plays a sound file of an ad bundle by streaming it through an output audio
// queue: three buffers, sized for half a second of the file's audio, are filled from the
// file and refilled as the queue hands them back, until the file ends; then the player
// stops once the queued audio has played (or at once when audioPlayerShouldStopImmediately
// is set). Its running state reaches the notification delegate.
//
//   auto player = MMAudioPlayer::initWithURL(platform::URL::fileURLWithPath(folder + "/ding.wav"));
//   if (player) { player->setNotificationDelegate(bridge); player->play(); }
//
// A file that cannot be opened, or whose packets have no size bound, makes no player (a
// debug line says why). Main thread only.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "src/ads/medialets/ads/mm_audio_queue_object.h"

// How big each buffer is and how many packets fill it.
struct MMAudioBufferSizes {
    std::uint32_t bufferByteSize = 0;
    std::uint32_t numPacketsToRead = 0;
    bool operator==(const MMAudioBufferSizes&) const = default;
};

class MMAudioPlayer : public MMAudioQueueObject {
public:
    static std::shared_ptr<MMAudioPlayer> initWithURL(const platform::URL& url);
    // The same for a file already open (a decoder's output in tests of other formats).
    static std::shared_ptr<MMAudioPlayer> initWithURL(const platform::URL& url,
                                                      std::shared_ptr<platform::AudioFile> file);
    ~MMAudioPlayer() override;

    // The file-type hint for a file name's extension (compared without case).
    static std::uint32_t fileTypeHintForExtension(const std::string& extension);
    // Buffers holding `seconds` of `format`, within 16 and 64 KiB; nullopt without a packet bound.
    static std::optional<MMAudioBufferSizes> bufferSizesFor(const platform::AudioStreamDescription& format,
                                                            std::uint32_t maxPacketSize, double seconds);

    // Opens the file for reading into audioFileID and its format into audioFormat; 0 or the
    // platform's status.
    int openPlaybackFile(const platform::URL& url);
    void setupPlaybackAudioQueueObject();
    void calculateSizesFor(double seconds);
    void setupAudioQueueBuffers();

    void play();
    void resume();
    void pause();
    void stop();

    const std::array<platform::AudioQueueBuffer*, 3>& buffers() const { return buffers_; }
    std::uint32_t bufferByteSize() const { return bufferByteSize_; }
    void setBufferByteSize(std::uint32_t size) { bufferByteSize_ = size; }
    std::uint32_t numPacketsToRead() const { return numPacketsToRead_; }
    void setNumPacketsToRead(std::uint32_t count) { numPacketsToRead_ = count; }
    bool hasPacketDescriptions() const { return !packetDescriptions_.empty(); }
    float gain() const { return gain_; }
    void setGain(float gain) { gain_ = gain; }
    bool donePlayingFile() const { return donePlayingFile_; }
    void setDonePlayingFile(bool done) { donePlayingFile_ = done; }
    bool audioPlayerShouldStopImmediately() const { return audioPlayerShouldStopImmediately_; }
    void setAudioPlayerShouldStopImmediately(bool now) { audioPlayerShouldStopImmediately_ = now; }

private:
    explicit MMAudioPlayer(platform::URL url) : MMAudioQueueObject(std::move(url)) {}
    bool finishInit();
    void copyMagicCookieToQueueFromFile();
    void playbackCallback(platform::AudioQueueBuffer& buffer);

    std::array<platform::AudioQueueBuffer*, 3> buffers_{};
    std::uint32_t bufferByteSize_ = 0;
    std::uint32_t numPacketsToRead_ = 0;
    std::vector<platform::AudioPacketDescription> packetDescriptions_;
    float gain_ = 1.0f;
    bool donePlayingFile_ = false;
    bool audioPlayerShouldStopImmediately_ = false;
};
