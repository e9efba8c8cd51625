// MMJSBridgeSound: the sound an ad page asks for with "playsound". One sound plays at a
// time: a new request stops the one playing at once (and makes the application's audio
// inactive), then plays the new file, if any, as media playback with the audio active.
// The player is dropped when its queue stops running (the file ended, or it was stopped).
//
//   bridge->setSoundPlayer(MMJSBridgeSound::soundPlayer());   // the page bridge's "playsound"
//
// One per process (a platform::Singletons member). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/ads/medialets/ads/mm_audio_player.h"

class MMJSBridgeSound : public MMAudioQueueObjectDelegate, public std::enable_shared_from_this<MMJSBridgeSound> {
public:
    static std::shared_ptr<MMJSBridgeSound> sharedInstance();
    // What the bridge calls with the path of a file inside the ad, or nullopt to stop.
    static std::function<void(const std::optional<std::string>& path)> soundPlayer();

    void playSoundAtPath(const std::optional<std::string>& path);
    // The sound playing now, or null.
    const std::shared_ptr<MMAudioPlayer>& audioPlayer() const { return audioPlayer_; }

    void audioQueueStateChangeCallback(MMAudioQueueObject& player) override;

private:
    std::shared_ptr<MMAudioPlayer> audioPlayer_;
};
