// Text in an encoding XML may name that the web's label table lacks ("CP949", "IBM855",
// "MacCyrillic", "latin9"), read through the C library's converters (iconv), which know the
// names XML writers use. Feeds only: a page's labels are read by the web's table alone.
// A name is taken only when it is an XML encoding name and the converter knows it.
//
//   auto text = platform::decodedInNamedEncoding(bytes, "CP949");   // nullopt: unknown name
//
// Thread-safe: no state (a converter is opened per call).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The bytes read in the encoding named, as UTF-8, with U+FFFD for each byte that does not
// decode (and for a character cut off at the end); nullopt when no converter knows the name.
std::optional<std::string> decodedInNamedEncoding(std::string_view bytes, std::string_view name);

}  // namespace platform
