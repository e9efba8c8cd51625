/*
 * Holds the shared queue state for an audio player and reads the queue's level meter.
 */
#include "src/ads/medialets/ads/mm_audio_queue_object.h"

MMAudioQueueObject::~MMAudioQueueObject() { notificationDelegate_.reset(); }

bool MMAudioQueueObject::isRunning() const { return queueObject_ && queueObject_->isRunning(); }

void MMAudioQueueObject::enableLevelMetering() {
    audioLevels_.assign(audioFormat_.channelsPerFrame, platform::AudioQueueLevelMeterState{});
    if (queueObject_) queueObject_->setLevelMeteringEnabled(true);
}

void MMAudioQueueObject::getAudioLevelsPeakLevels(float* levels, float* peakLevels) {
    if (queueObject_) queueObject_->currentLevels(&audioLevels_);
    // Levels are taken only from the first channel; with no channels, the outputs are left
    // unchanged.
    if (audioLevels_.empty()) return;
    if (levels) *levels = audioLevels_[0].averagePower;
    if (peakLevels) *peakLevels = audioLevels_[0].peakPower;
}
