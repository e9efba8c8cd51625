// Audio files: what the platform's audio-file services tell of a sound file before it is
// played: its format, channels, sample rate and length. Read with libsndfile (WAV, AIFF,
// FLAC, Ogg, MP3 and more); data that is not audio gives nullopt and an error.
//
//   if (auto info = platform::readAudioFileInfo(path, &error)) duration = info->duration;
//
// Thread-safe: no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/error.h"

namespace platform {

// The domain of the audio services' errors; the code is libsndfile's error number.
inline constexpr const char* kAudioFileErrorDomain = "AudioFileErrorDomain";

struct AudioFileInfo {
    std::string format;  // libsndfile's name of the major format ("WAV (Microsoft)", "MPEG-1/2 Audio")
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frames = 0;
    double duration = 0;  // seconds
};

std::optional<AudioFileInfo> readAudioFileInfo(const std::string& path, Error* error = nullptr);

}  // namespace platform
