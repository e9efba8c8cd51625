// The Encoding Standard's indexes, which its decoders read characters from: for each
// single-byte encoding the characters of the bytes 0x80 to 0xFF, and the double-byte indexes
// (gb18030, big5, euc-kr, jis0208, jis0212) by pointer. Each is built at first use from
// ICU's converter of the same encoding, then the few entries where ICU's tables read
// otherwise are set as the standard has them (the corrections are listed in the .cpp), so
// the tables of the web's decoders (web_decoders.h) are the standard's without shipping
// its whole indexes. 0 stands for "no character".
//
// Thread-safe: each index is built once, on the first thread that asks, and then only read.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/foundation/web_encodings.h"

namespace platform::web_indexes {

// The characters of the bytes 0x80 to 0xFF; `encoding` is one of the single-byte ones
// (IBM866 to MacCyrillic, as WebEncoding lists them, x-user-defined aside).
const std::array<char16_t, 128>& singleByte(WebEncoding encoding);
bool isSingleByte(WebEncoding encoding);

struct DoubleByteIndex {
    std::vector<char32_t> characters;  // by pointer
    char32_t at(std::size_t pointer) const { return pointer < characters.size() ? characters[pointer] : 0; }
};

const DoubleByteIndex& gb18030();
const DoubleByteIndex& big5();
const DoubleByteIndex& eucKR();
const DoubleByteIndex& jis0208();
const DoubleByteIndex& jis0212();

// The character of a four-byte gb18030 sequence's pointer, by the standard's ranges; 0: none.
char32_t gb18030Ranges(std::uint32_t pointer);

}  // namespace platform::web_indexes
