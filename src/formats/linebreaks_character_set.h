// The line breaks: U+000A, U+000C, U+000D, U+0085, U+2028 and U+2029, where a line
// comment ends. One home for the rule, used by both scanners. Any thread.
#pragma once

#include "platform/foundation/character_set.h"

bool isLinebreak(char32_t c);
const platform::CharacterSet& linebreaksCharacterSet();
