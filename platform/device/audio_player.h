// AudioPlayer: plays one sound file. Headless, it plays nothing: it reads the file's format
// and length (audio_file.h) and keeps its playhead on the platform clock, so a test on the
// manual clock sees the current time move and the finish arrive exactly on time.
//
// Made from a file URL; a file that is not audio gives no player (and an error). prepare,
// play, pause and stop do what the phone's player does; the finish is reported to the
// delegate on the main run loop when the playhead reaches the end.
//
//   auto player = platform::AudioPlayer::initWithContentsOfURL(fileURL, &error);
//   player->setDelegate(self);
//   player->setCurrentTime(1.5);
//   player->play();
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"
#include "platform/device/audio_file.h"

namespace platform {

class AudioPlayer;
class Timer;

class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlayingSuccessfully(AudioPlayer& player, bool successfully) {}
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Null (with `error` set) for a URL that is not a file URL or a file that is not audio.
    static std::shared_ptr<AudioPlayer> initWithContentsOfURL(const URL& url, Error* error = nullptr);
    explicit AudioPlayer(AudioFileInfo info);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<AudioPlayerDelegate> delegate() const { return delegate_.lock(); }

    bool prepareToPlay();
    // Plays from the current time; false when there is nothing left to play.
    bool play();
    void pause();
    // Pauses and forgets the preparation (the current time stays).
    void stop();
    bool isPlaying() const { return playing_; }

    // Seconds.
    double duration() const { return info_.duration; }
    double currentTime() const;
    void setCurrentTime(double seconds);
    float volume() const { return volume_; }
    void setVolume(float volume) { volume_ = volume; }
    int numberOfChannels() const { return info_.channels; }
    const AudioFileInfo& fileInfo() const { return info_; }

private:
    void scheduleFinish();
    void finish();

    AudioFileInfo info_;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
    bool prepared_ = false;
    bool playing_ = false;
    double playheadAtStart_ = 0;  // the current time when playing started, or while paused
    double clockAtStart_ = 0;
    float volume_ = 1;
    std::shared_ptr<Timer> finishTimer_;
};

}  // namespace platform
