/*
 * Defines which code points count as line breaks and builds the character set from that test once
 * per process.
 */
#include "src/formats/linebreaks_character_set.h"

bool isLinebreak(char32_t c) { return c == 0x0A || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029; }

const platform::CharacterSet& linebreaksCharacterSet() {
    static const platform::CharacterSet set(isLinebreak);
    return set;
}
