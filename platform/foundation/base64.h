// Base64 of RFC 4648 (standard alphabet, "=" padding), optionally wrapped into lines.
// The libraries above with their own Base64 dialects (leniencies, web-safe alphabets)
// build them on these or beside them.
//
//   platform::base64Encode(platform::dataFromString("foobar"))     // "Zm9vYmFy"
//   platform::base64Encode(photo, 76)                               // lines of 76, CR LF between
//
// Thread-safe: no state.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/data.h"

namespace platform {

// lineLength 0: one line. Otherwise a line break after every `lineLength` characters
// (none after the last line).
std::string base64Encode(const Data& bytes, std::size_t lineLength = 0, std::string_view lineBreak = "\r\n");
std::string base64Encode(std::string_view bytes, std::size_t lineLength = 0, std::string_view lineBreak = "\r\n");

// Blanks and line breaks are skipped; anything else outside the alphabet, a wrong length
// or misplaced padding gives nullopt.
std::optional<Data> base64Decode(std::string_view text);

}  // namespace platform
