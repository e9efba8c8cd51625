// Small WAV files for tests of audio code: 16-bit mono PCM of a given length, silent or a
// square wave of ±amplitude (every sample at full amplitude, so its RMS and peak are both
// amplitude / 32768 of full scale).
//
//   std::string bytes = testsupport::wavBytes(2.0);   // two seconds of silence at 8000 Hz
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

std::string wavBytes(double seconds, int sampleRate = 8000, std::int16_t amplitude = 0);

}  // namespace testsupport
