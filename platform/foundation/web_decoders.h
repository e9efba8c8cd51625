// The Encoding Standard's decoders for the single-byte encodings and for gb18030 (GBK),
// Big5, EUC-KR, Shift_JIS, EUC-JP and ISO-2022-JP: the standard's indexes (web_encoding_indexes.h) read
// by its algorithms, so that a page or feed reads as browsers read it, down to the bytes
// that do not decode: each error is one U+FFFD, and an ASCII byte after a lead that makes
// no character with it is read again as itself (markup after a broken character is kept).
// web_encodings.h chooses among these; the others (UTF-8, UTF-16) are ICU's.
//
// Thread-safe: no state beyond the indexes, built once.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/web_encodings.h"

namespace platform::web_decoders {

// `encoding`: one of the single-byte ones (web_indexes::isSingleByte).
std::string singleByte(std::string_view bytes, WebEncoding encoding);
// GBK's decoder is gb18030's: GBK text is gb18030 text.
std::string gb18030(std::string_view bytes);
std::string big5(std::string_view bytes);
std::string eucKR(std::string_view bytes);
std::string shiftJIS(std::string_view bytes);
std::string eucJP(std::string_view bytes);
std::string iso2022JP(std::string_view bytes);

}  // namespace platform::web_decoders
