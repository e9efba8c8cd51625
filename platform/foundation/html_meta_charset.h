// The encoding a page's own meta elements name, found as browsers find it before parsing:
// the HTML standard's prescan of the first 1,024 bytes. It passes over comments, other
// tags with their attributes (so a meta written inside an attribute value or a comment is
// no meta) and markup declarations; a meta counts when its charset attribute, or its
// content attribute's "charset=" together with http-equiv="content-type", names a label of
// the web's encodings (web_encodings.h). A meta the 1,024 bytes cut off counts for nothing.
// UTF-16 found here means UTF-8 (the meta was read in single bytes) and x-user-defined
// windows-1252. Values are read as written: a name spelled with character references is no
// name, so the parser is never told of an encoding the checks on the bytes did not read.
//
// Thread-safe: no state.
#pragma once

#include <optional>
#include <string_view>

#include "platform/foundation/web_encodings.h"

namespace platform {

std::optional<WebEncoding> encodingNamedByMetaElement(std::string_view html);

}  // namespace platform
