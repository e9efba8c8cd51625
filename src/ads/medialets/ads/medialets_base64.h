// The ad library's Base64: the standard alphabet with "=" padding when encoding, and a
// lenient decoder for the texts the library ships and receives: blanks, line breaks and
// "=" are skipped wherever they stand, a text without its padding still decodes, and a
// final group of a single character, or any other character, gives no data.
//
//   medialets::dataWithBase64EncodedString("TWE")    // "Ma"
//   medialets::base64Encoding(data)                   // one line, no breaks
//
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"

namespace medialets {

// nullopt for text that is not pure ASCII, holds a character outside the alphabet, or ends
// in a group of one; an empty text gives empty data.
std::optional<platform::Data> dataWithBase64EncodedString(std::string_view text);
std::string base64Encoding(const platform::Data& data);

}  // namespace medialets
