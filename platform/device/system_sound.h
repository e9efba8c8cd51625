// System sounds: the short sounds the system plays on an application's behalf, by
// identifier (kSystemSoundVibrate makes the phone vibrate). Nothing sounds here: every
// sound asked for is recorded, in order, for tests and the host to read.
//
//   platform::playSystemSound(platform::kSystemSoundVibrate);
//
// The record is a platform::Singletons member (a relaunch clears it). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

inline constexpr std::uint32_t kSystemSoundVibrate = 4095;

void playSystemSound(std::uint32_t soundID);
// Every sound played since launch.
const std::vector<std::uint32_t>& playedSystemSounds();

}  // namespace platform
