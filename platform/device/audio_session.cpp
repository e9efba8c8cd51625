/*
 * Answers the shared session's route from the audio_route setting once the session is initialized;
 * only the initialized flag is atomic, so only it is shared across threads.
 */
#include "platform/device/audio_session.h"

#include <memory>

#include "platform/foundation/singletons.h"

namespace platform {

AudioSession& AudioSession::shared() {
    return *Singletons::instance<AudioSession>([] { return std::make_shared<AudioSession>(); });
}

AudioSessionStatus AudioSession::initialize() {
    // exchange sets the flag and returns its old value in one step, so among racing callers only
    // one sees Ok.
    return initialized_.exchange(true) ? AudioSessionStatus::AlreadyInitialized : AudioSessionStatus::Ok;
}

AudioSessionStatus AudioSession::currentRoute(std::optional<std::string>& route) const {
    route.reset();
    if (!initialized_) return AudioSessionStatus::NotInitialized;
    std::string name = Settings::value(kAudioRouteSetting);
    if (name == "(failure)") return AudioSessionStatus::Failed;
    if (name != "(none)") route = std::move(name);
    return AudioSessionStatus::Ok;
}

}  // namespace platform
