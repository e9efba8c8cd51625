#include "platform/device/audio_session.h"

#include <memory>

#include "platform/foundation/singletons.h"

namespace platform {

AudioSession& AudioSession::shared() {
    return *Singletons::instance<AudioSession>([] { return std::make_shared<AudioSession>(); });
}

}  // namespace platform
