// Writing optional texts into keyed archives: an absent text writes nothing, so it
// decodes as absent again (decodeStringForKey answers nullopt).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/keyed_archiver.h"

inline void encodeText(platform::KeyedArchiver& coder, const std::optional<std::string>& text, std::string_view key) {
    if (text) coder.encodeObjectForKey(platform::Value(*text), key);
}
