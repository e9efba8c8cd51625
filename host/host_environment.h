// The environment settings a user of the host gives by hand (VARNEX_MOVIE_PLAYBACK_SECONDS,
// VARNEX_PHOTO_LIBRARY_FOLDER), checked before launch like the command line: a value the
// app would take for something else (a text as 0 seconds, a missing folder as an empty
// library) stops the run with a line naming it.
//
//   std::string error;
//   if (!hostEnvironmentIsUsable(&error)) { err << "varnex: " << error << "\n"; return 2; }
#pragma once

#include <string>

// False, with the reason naming the variable and its value, when one is not usable.
bool hostEnvironmentIsUsable(std::string* error);
