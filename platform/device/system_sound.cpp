/*
 * Records each requested sound ID, in call order, in a process-wide holder from Singletons.
 * playedSystemSounds returns a reference to that same vector, so later plays show through it.
 */
#include "platform/device/system_sound.h"

#include <memory>

#include "platform/foundation/singletons.h"

namespace platform {
namespace {

struct PlayedSystemSounds {
    std::vector<std::uint32_t> sounds;
};

std::shared_ptr<PlayedSystemSounds> played() {
    return Singletons::instance<PlayedSystemSounds>([] { return std::make_shared<PlayedSystemSounds>(); });
}

}  // namespace

void playSystemSound(std::uint32_t soundID) { played()->sounds.push_back(soundID); }

const std::vector<std::uint32_t>& playedSystemSounds() { return played()->sounds; }

}  // namespace platform
