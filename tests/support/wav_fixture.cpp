/*
 * Builds a mono 16-bit PCM WAV in memory: a RIFF header, a 16-byte fmt chunk, then a data chunk of
 * alternating samples.
 */
#include "tests/support/wav_fixture.h"

#include <cstdint>

namespace testsupport {

namespace {

void put(std::string& out, std::uint32_t value, int bytes) {
    // Writes the low `bytes` bytes little-endian: 0x1F40 over 4 gives 40 1F 00 00.
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string wavBytes(double seconds, int sampleRate, std::int16_t amplitude) {
    // Frames are truncated: 2.0 s at 8000 Hz gives 16000 frames, a data size of 32000 and a RIFF
    // size of 32036.
    const auto frames = std::uint32_t(seconds * sampleRate);
    const std::uint32_t dataSize = frames * 2;
    std::string out = "RIFF";
    put(out, 36 + dataSize, 4);
    out += "WAVEfmt ";
    put(out, 16, 4);
    put(out, 1, 2);  // PCM
    put(out, 1, 2);  // mono
    put(out, std::uint32_t(sampleRate), 4);
    // The byte rate is sampleRate × 2 for 2-byte mono frames; the block align is 2 and the sample
    // width is 16 bits.
    put(out, std::uint32_t(sampleRate) * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    out += "data";
    put(out, dataSize, 4);
    // Even frames get +amplitude and odd frames −amplitude, stored as two's complement; amplitude
    // 0 gives silence.
    for (std::uint32_t i = 0; i < frames; ++i) put(out, std::uint16_t(i % 2 ? -amplitude : amplitude), 2);
    return out;
}

}  // namespace testsupport
