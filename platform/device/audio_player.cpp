/*
 * Plays by arithmetic on the platform clock. The playhead is the position stored at the last
 * start, seek or pause, plus the clock time since then, capped at the duration. Playing, or
 * seeking while playing, schedules a one-shot timer for the time left; when it fires, the player
 * rewinds and tells the delegate.
 */
#include "platform/device/audio_player.h"

#include <algorithm>

#include "platform/foundation/clock.h"
#include "platform/foundation/timer.h"

namespace platform {

std::shared_ptr<AudioPlayer> AudioPlayer::initWithContentsOfURL(const URL& url, Error* error) {
    if (!url.isFileURL()) {
        Error::set(error, Error::withDescription(kAudioFileErrorDomain, 1, "not a file URL"));
        return nullptr;
    }
    auto info = readAudioFileInfo(url.path(), error);
    if (!info) return nullptr;
    return std::make_shared<AudioPlayer>(*info);
}

AudioPlayer::AudioPlayer(AudioFileInfo info) : info_(std::move(info)) {}

AudioPlayer::~AudioPlayer() {
    if (finishTimer_) finishTimer_->invalidate();
}

bool AudioPlayer::prepareToPlay() {
    prepared_ = true;
    return true;
}

double AudioPlayer::currentTime() const {
    if (!playing_) return playheadAtStart_;
    // Started at 1.5 s of a 4 s file, one clock second later this reads 2.5 s; it never passes the
    // duration.
    return std::min(info_.duration, playheadAtStart_ + (Clock::now() - clockAtStart_));
}

void AudioPlayer::setCurrentTime(double seconds) {
    playheadAtStart_ = std::clamp(seconds, 0.0, info_.duration);
    clockAtStart_ = Clock::now();
    // While paused there is no timer to move; play schedules one from the new position.
    if (playing_) scheduleFinish();
}

bool AudioPlayer::play() {
    if (playing_) return true;
    // A playhead at the end, as after a seek to the duration or with a zero-length file, leaves
    // nothing to play.
    if (playheadAtStart_ >= info_.duration) return false;
    prepared_ = true;
    playing_ = true;
    clockAtStart_ = Clock::now();
    scheduleFinish();
    return true;
}

void AudioPlayer::pause() {
    if (!playing_) return;
    playheadAtStart_ = currentTime();
    playing_ = false;
    if (finishTimer_) finishTimer_->invalidate();
    finishTimer_.reset();
}

void AudioPlayer::stop() {
    pause();
    prepared_ = false;
}

void AudioPlayer::scheduleFinish() {
    if (finishTimer_) finishTimer_->invalidate();
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    finishTimer_ = Timer::scheduled(std::max(0.0, info_.duration - currentTime()), false, [weak](Timer&) {
        if (auto self = weak.lock()) self->finish();
    });
}

void AudioPlayer::finish() {
    finishTimer_.reset();
    playing_ = false;
    playheadAtStart_ = 0;  // the phone's player rewinds at the end
    // Holds the player while the delegate runs, because the delegate may drop the last reference
    // to it.
    auto keepAlive = shared_from_this();
    if (auto d = delegate_.lock()) d->audioPlayerDidFinishPlayingSuccessfully(*this, true);
}

}  // namespace platform
