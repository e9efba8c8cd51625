// AudioSession: how the application means to use sound (its category), whether its sound
// is active, and the audio route: the output the sound goes to, by name. Headless, the
// category and the active flag are only recorded, for the code that asks and the tests
// that check what the application chose.
//
// The session is initialized once before its route is read (a second initialize answers
// AlreadyInitialized, which callers treat as success). No audio hardware is reached here:
// the route comes from the "audio_route" setting, where "Headphone", "Headset", "Speaker",
// an empty name or any other name is that route; "(none)" stands for a device with no route
// at all, and "(failure)" for a session whose route cannot be read.
//
//   auto& session = platform::AudioSession::shared();
//   session.setCategory(platform::AudioSessionCategory::MediaPlayback);
//   session.setActive(true);
//   session.initialize();
//   std::optional<std::string> route;
//   if (session.currentRoute(route) == platform::AudioSessionStatus::Ok && route) ...
//
// One per process (reset by a relaunch). Main thread only, but for initialize() and
// currentRoute(), which the ad request may call from any thread.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/foundation/settings.h"

namespace platform {

inline constexpr Setting kAudioRouteSetting{"audio_route", "Speaker"};

enum class AudioSessionCategory {
    AmbientSound,      // mixes with other sound, silenced by the ring switch
    SoloAmbientSound,  // silences other sound, silenced by the ring switch (the default)
    MediaPlayback,     // the application's own sound, heard with the ring switch off
    RecordAudio,
    PlayAndRecord,
};

enum class AudioSessionStatus { Ok, AlreadyInitialized, NotInitialized, Failed };

class AudioSession {
public:
    static AudioSession& shared();

    AudioSessionCategory category() const { return category_; }
    void setCategory(AudioSessionCategory category) { category_ = category; }
    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }

    // Ok the first time, AlreadyInitialized after.
    AudioSessionStatus initialize();
    bool isInitialized() const { return initialized_.load(); }
    // The route's name into `route` (nullopt when the device has none). NotInitialized
    // before initialize(); Failed when the route cannot be read (`route` is then cleared).
    AudioSessionStatus currentRoute(std::optional<std::string>& route) const;

private:
    AudioSessionCategory category_ = AudioSessionCategory::SoloAmbientSound;
    bool active_ = false;
    std::atomic<bool> initialized_{false};
};

}  // namespace platform
