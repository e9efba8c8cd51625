// Audio files: the platform's audio-file services, read with libsndfile (loaded at first use,
// sndfile_library.h).
//
// readAudioFileInfo() tells what a sound file holds before it is played (format, channels,
// sample rate, length) for any format libsndfile reads (WAV, AIFF, FLAC, Ogg, MP3 and more).
//
// AudioFile is an open file for streaming playback through an AudioQueue: its data format
// as a stream description, the upper bound on a packet's size, its codec cookie and its
// packets, read a few at a time. It opens RIFF WAVE files of linear PCM (integer or float
// samples); any other content fails with a status. The caller's file-type hint (a
// four-character code guessed from the name) is only a hint: the content decides, as on
// the phone, so a WAV file named with another extension still opens.
//
//   int status = 0;
//   auto file = platform::AudioFile::open(path, platform::fourCharCode("WAVE"), &status);
//   if (!file) log("cannot open: %d", status);
//   AudioPacketDescription unused[16];
//   std::uint32_t bytes = 0;
//   std::uint32_t packets = file->readPackets(0, 16, buffer, sizeof buffer, unused, &bytes);
//
// Thread-safe: readAudioFileInfo has no state; an AudioFile is read-only once open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// 'abcd' as a number, first character in the high byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16 |
           std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}
// The four characters of a code, for log lines.
std::string fourCharText(std::uint32_t code);

inline constexpr std::uint32_t kAudioFormatLinearPCM = fourCharCode("lpcm");

// Bits of AudioStreamDescription::formatFlags for linear PCM. Samples are little-endian
// unless BigEndian is set; integers are unsigned unless SignedInteger is set.
enum AudioFormatFlag : std::uint32_t {
    kAudioFormatFlagFloat = 1u << 0,
    kAudioFormatFlagBigEndian = 1u << 1,
    kAudioFormatFlagSignedInteger = 1u << 2,
    kAudioFormatFlagPacked = 1u << 3,
};

// The format of a stream of audio data: what a packet, a frame and a sample are.
struct AudioStreamDescription {
    double sampleRate = 0;
    std::uint32_t formatID = 0;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerPacket = 0;   // 0: packets vary in size
    std::uint32_t framesPerPacket = 0;  // 0: packets vary in length
    std::uint32_t bytesPerFrame = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
    std::uint32_t reserved = 0;

    bool operator==(const AudioStreamDescription&) const = default;
};

// Where one packet of variable size sits in a buffer.
struct AudioPacketDescription {
    std::int64_t startOffset = 0;
    std::uint32_t variableFramesInPacket = 0;
    std::uint32_t dataByteSize = 0;
};

// Statuses of AudioFile::open beyond libsndfile's own error numbers.
inline constexpr int kAudioFileNotFoundStatus = -43;
inline constexpr int kAudioFileUnsupportedStatus = 4;  // libsndfile's "unsupported encoding"

class AudioFile {
public:
    // Null with `status` set when the file cannot be read or is not RIFF WAVE linear PCM.
    static std::shared_ptr<AudioFile> open(const std::string& path, std::uint32_t typeHint, int* status);
    // The same for a file's bytes.
    static std::shared_ptr<AudioFile> openBytes(std::string_view bytes, std::uint32_t typeHint, int* status);

    // A file of `format` whose packets are `packetBytes` (each format.bytesPerPacket long),
    // as a decoder would give it; for tests of players.
    AudioFile(AudioStreamDescription format, std::uint32_t packetSizeUpperBound, std::string packetBytes,
              std::string magicCookie = {});

    const AudioStreamDescription& dataFormat() const { return format_; }
    std::uint32_t packetSizeUpperBound() const { return packetSizeUpperBound_; }
    std::int64_t packetCount() const;
    // The codec's set-up data; empty when the format has none (linear PCM never has).
    const std::string& magicCookie() const { return magicCookie_; }

    // Copies up to `count` whole packets from `startPacket` into `out` (at most `capacity`
    // bytes) and answers how many it copied; `bytesRead` gets their size. Past the end it
    // copies nothing. `descriptions` (room for `count`, may be null) gets each packet's place
    // when the format's packets vary in size.
    std::uint32_t readPackets(std::int64_t startPacket, std::uint32_t count, void* out, std::uint32_t capacity,
                              AudioPacketDescription* descriptions, std::uint32_t* bytesRead) const;

private:
    AudioStreamDescription format_;
    std::uint32_t packetSizeUpperBound_ = 0;
    std::string packets_;
    std::string magicCookie_;
};

}  // namespace platform
