// The text of a tweet: a story's title and link joined by ": " within the 140-character
// limit. Characters are counted as the platform's strings count them (UTF-16 units), and
// a cut never splits a surrogate pair (it keeps one unit fewer instead).
//
//   composeTweet(title, "http://sho.rt/x");    // "<title cut to 135 − 15>...: http://sho.rt/x"
//
// Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kTweetLimit = 140;

// The first `units` UTF-16 units of `text` (fewer when the cut would split a pair).
std::string prefixOfUTF16Units(std::string_view text, std::size_t units);
// "<title>: <link>", the title cut to 135 − length(link) units followed by "..." when it
// is longer; a link over 135 units keeps the title whole.
std::string composeTweet(std::string_view title, std::string_view link);
// The text cut to the limit.
std::string limitTweet(std::string_view text);
