// The encoding a page's own meta elements name, as a browser's look at the bytes before
// parsing finds it: the first "charset=" in a meta element's charset or content attribute
// whose name is a label of the web's encodings (web_encodings.h), read as written (a name
// spelled with character references is no name, so the parser is never told of an encoding
// the checks on the bytes did not read).
//
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/web_encodings.h"

namespace platform {

std::optional<WebEncoding> encodingNamedByMetaElement(std::string_view html);

}  // namespace platform
