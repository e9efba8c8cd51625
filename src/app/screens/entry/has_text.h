// Whether a text of the model (a feed's, an entry's or a link's) is there to use: present
// and not empty. The model keeps an absent text apart from an empty one; the entry page
// treats both as missing.
//
// Pure function; any thread.
#pragma once

#include <optional>
#include <string>

inline bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }
