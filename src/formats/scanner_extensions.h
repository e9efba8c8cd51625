// What the JSON library adds to the platform's string scanner (platform::Scanner): reading
// one character, looking at the current one, the rest of the string, moving back, and
// C and C++ style comments. The single-character operations read the unit at the scan
// location as it is (nothing is skipped first); the comment scanners, like the scanner's
// own reads, skip the characters to be skipped before the opening "/*" or "//".
//
//   platform::Scanner scanner("/* note */ value");
//   std::string note;
//   scanCStyleComment(scanner, &note);   // " note "
//   backtrack(scanner, 2);                // back to the "*/"
//
// Same thread rules as the scanner.
#pragma once

#include <cstddef>
#include <string>

#include "platform/foundation/scanner.h"

// Consumes the unit at the location only when it is `character`.
bool scanCharacter(platform::Scanner& scanner, char16_t character);
// Consumes the unit at the location and returns it (0 at the end, where nothing moves).
char16_t scanCharacter(platform::Scanner& scanner);
// The unit at the location, not consumed (0 at the end).
char16_t currentCharacter(const platform::Scanner& scanner);
// Everything from the location on.
std::string remainingString(const platform::Scanner& scanner);
// Moves the location back by `count` units; past the start throws platform::Exception
// "NSGenericException" "Backtracked too far." and moves nothing.
void backtrack(platform::Scanner& scanner, std::size_t count);

// "/*", then everything up to "*/" (into `out`), then "*/". Throws "NSGenericException"
// when the comment is not terminated, holds "/*", or does not end correctly.
bool scanCStyleComment(platform::Scanner& scanner, std::string* out = nullptr);
// "//", then everything up to the next line break (into `out`), then the run of line breaks.
bool scanCPlusPlusStyleComment(platform::Scanner& scanner, std::string* out = nullptr);
