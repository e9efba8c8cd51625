// AudioSession: how the application means to use sound (its category) and whether its
// sound is active. Headless, the settings are only recorded, for the code that asks and
// the tests that check what the application chose.
//
//   auto& session = platform::AudioSession::shared();
//   session.setCategory(platform::AudioSessionCategory::MediaPlayback);
//   session.setActive(true);
//
// One per process (reset by a relaunch). Main thread only.
#pragma once

namespace platform {

enum class AudioSessionCategory {
    AmbientSound,      // mixes with other sound, silenced by the ring switch
    SoloAmbientSound,  // silences other sound, silenced by the ring switch (the default)
    MediaPlayback,     // the application's own sound, heard with the ring switch off
    RecordAudio,
    PlayAndRecord,
};

class AudioSession {
public:
    static AudioSession& shared();

    AudioSessionCategory category() const { return category_; }
    void setCategory(AudioSessionCategory category) { category_ = category; }
    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }

private:
    AudioSessionCategory category_ = AudioSessionCategory::SoloAmbientSound;
    bool active_ = false;
};

}  // namespace platform
