// libsndfile, opened the first time a sound file is read (runtime_library.h). Only the
// audio players read sound files, and most runs play none; linked in, the library and the
// eight codec libraries it brings would be mapped and relocated at every start, used or not.
//
//   const auto* sf = platform::sndfileLibrary();
//   if (!sf) return fail();  // not installed: no sound file can be read
//   SNDFILE* file = sf->open(path.c_str(), SFM_READ, &info);
//
// Any thread: the library is loaded once, and its functions never change after.
#pragma once

#include <sndfile.h>

namespace platform {

struct SndfileLibrary {
    decltype(&::sf_open) open;
    decltype(&::sf_open_virtual) openVirtual;
    decltype(&::sf_error) error;
    decltype(&::sf_error_number) errorNumber;
    decltype(&::sf_command) command;
    decltype(&::sf_read_raw) readRaw;
    decltype(&::sf_close) close;
};

// The library's functions, or null when it cannot be loaded (logged once).
const SndfileLibrary* sndfileLibrary();

}  // namespace platform
