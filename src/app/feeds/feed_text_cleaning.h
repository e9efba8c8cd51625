// The plain text of a feed's title or description, as the list rows show it: character
// references converted (HTMLEntitiesConverter), every tag replaced by a blank, line ends
// and tabs removed, and blanks trimmed from both ends.
//
//   cleanFeedText("<p>Tom &amp; Jerry</p>\n");   // "Tom & Jerry"
//
// Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

std::string cleanFeedText(std::string_view text);

// The text without the blanks and line ends at its two ends, as
// platform::trimWhitespaceAndNewlines trims; handed back as it is when it starts and ends
// with a visible ASCII character, which none of them is (feedTextIsTrimmed), and trimmed in
// place when only ASCII blanks stand before such characters.
std::string trimmedFeedText(std::string text);
bool feedTextIsTrimmed(std::string_view text);
