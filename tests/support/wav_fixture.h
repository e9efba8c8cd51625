// Small WAV files for tests of audio code: 16-bit mono PCM silence of a given length.
//
//   std::string bytes = testsupport::wavBytes(2.0);   // two seconds at 8000 Hz
#pragma once

#include <string>

namespace testsupport {

std::string wavBytes(double seconds, int sampleRate = 8000);

}  // namespace testsupport
